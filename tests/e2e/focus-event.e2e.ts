// The window's focus-changed event, as the page hears of it, on a real window manager.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { recordEvents, recorded, recordedUntilNow } from "../../driver/events.js";
import { Kestul, executable } from "../../driver/kestul.js";
import { focusedWindow, openOtherWindow } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);

describe("window-focus event", () => {
  let app: Kestul;
  let window: string;

  beforeAll(async () => {
    app = await Kestul.launch();
    window = await app.window();
    await until(focusedWindow, (id) => id === window, "the focus");
    await recordEvents(app, ["window-focus"]);
  });
  afterAll(() => app.close());

  it("tells of the focus going to another program and coming back", async () => {
    const other = await openOtherWindow();
    try {
      await until(
        () => recorded(app),
        (events) => (events?.length ?? 0) > 0,
        "the loss of focus",
      );
    } finally {
      await other.close();
    }
    await run(executable); // the window hid with the focus gone; reopening brings both back
    await until(focusedWindow, (id) => id === window, "the focus back");
    await until(
      () => recorded(app),
      (events) => (events?.length ?? 0) > 1,
      "the focus gained",
    );
    expect(await recordedUntilNow(app)).toEqual([
      { event: "window-focus", payload: { focused: false } },
      { event: "window-focus", payload: { focused: true } },
    ]);
  });
});
