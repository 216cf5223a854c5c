// The spotlight window on a real display under a real window manager.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { Kestul, executable, type LaunchOptions } from "../../driver/kestul.js";
import { untilHome } from "../../driver/page.js";
import {
  focusedWindow,
  geometry,
  openOtherWindow,
  pressKeys,
  type Geometry,
} from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);

// Signed in without threads, the home screen is the input bar alone and asks for no other
// height; waiting for it keeps the page's own sizing from crossing the test's.
async function launchSettled(options: LaunchOptions = {}): Promise<Kestul> {
  await keyring.store("session_token", "window-test-token");
  const app = await Kestul.launch(options);
  await untilHome(app);
  return app;
}
const screen = { width: 1920, height: 1080 };

// The darkest or the brightest grey (0 to 1) that the screen shows where a window is.
async function shownIntensity(g: Geometry, which: "minima" | "maxima"): Promise<number> {
  const { stdout } = await run("import", [
    "-window",
    "root",
    "-crop",
    `${g.width}x${g.height}+${g.x}+${g.y}`,
    "-colorspace",
    "gray",
    "-format",
    `%[fx:${which}.intensity]`,
    "info:",
  ]);
  return Number(stdout);
}

describe("spotlight window", () => {
  let app: Kestul;
  let window: string;

  beforeAll(async () => {
    app = await launchSettled();
    window = await app.window();
  });
  afterAll(async () => {
    await app.close();
    await keyring.clear("session_token");
  });

  it("appears 680 × 72, centred one fifth down its monitor, with the focus", async () => {
    const g = await until(
      () => geometry(window),
      (g) => g.viewable && g.x === (screen.width - 680) / 2 && g.y === screen.height / 5,
      "the spotlight position",
    );
    expect(g).toMatchObject({ width: 680, height: 72, y: screen.height / 5 });
    await until(focusedWindow, (id) => id === window, "the focus");
  });

  it("takes the height the page asks for and keeps its top-left corner", async () => {
    const start = await geometry(window);
    for (const height of [420, 120, 0, -40, 300]) {
      expect(await app.call("resize_window", { height })).toEqual({ ok: true, value: null });
      const expected = Math.max(height, 1); // X has no empty windows
      const g = await until(
        () => geometry(window),
        (g) => g.height === expected,
        `height ${height}`,
      );
      expect(g).toMatchObject({ x: start.x, y: start.y, width: 680 });
    }
    await app.call("resize_window", { height: 72 });
  });

  it("hides when another program takes the focus, unless pinned", async () => {
    await app.call("set_pinned", { pinned: true });
    const pinned = await openOtherWindow();
    await until(focusedWindow, (id) => id === pinned.id, "the other window's focus");
    expect((await geometry(window)).viewable).toBe(true);
    await pinned.close();

    // Pinned and visible while another program has the focus: a toggle hides it.
    await run(executable);
    await until(
      () => geometry(window),
      (g) => !g.viewable,
      "the toggle to hide it",
    );
    await run(executable);
    await until(
      () => geometry(window),
      (g) => g.viewable,
      "the toggle to show it",
    );
    await until(focusedWindow, (id) => id === window, "the focus back");

    await app.call("set_pinned", { pinned: false });
    const other = await openOtherWindow();
    await until(
      () => geometry(window),
      (g) => !g.viewable,
      "the window to hide",
    );
    await other.close();
  });

  it("stays up when a key grab of another program activates", async () => {
    await run(executable); // reopen: shows and focuses it
    await until(focusedWindow, (id) => id === window, "the focus");
    // The window manager holds a passive grab on this key (see the test session's rc.xml).
    await pressKeys("super+shift+F12");
    await pressKeys("super+shift+F12");
    // A hide would follow the grab's focus events within a main-loop turn; a round trip
    // through the page proves the host has handled them.
    await app.call("path|home_dir");
    expect((await geometry(window)).viewable).toBe(true);
    expect(await focusedWindow()).toBe(window);
  });

  it("toggles when the program is launched again, and the second process exits 0", async () => {
    const second = await run(executable);
    expect(second.stderr).not.toMatch(/error/i);
    await until(
      () => geometry(window),
      (g) => !g.viewable,
      "the window to hide",
    );
    await run(executable);
    await until(
      () => geometry(window),
      (g) => g.viewable,
      "the window to show",
    );
  });

  it("repaints the part of the page that another window covered", async () => {
    await app.call("set_pinned", { pinned: true });
    const g = await geometry(window);
    const other = await openOtherWindow();
    await run("xdotool", ["windowmove", other.id, String(g.x), String(g.y)]);
    await until(
      () => geometry(other.id),
      (o) => o.x < g.x + g.width && o.y < g.y + g.height,
      "the other window over ours",
    );
    await other.close();
    // The placeholder text is darker than the page's background; an unpainted area is not.
    const darkest = await until(
      () => shownIntensity(g, "minima"),
      (value) => value < 0.8,
      "the uncovered area to show the page again",
    );
    expect(darkest).toBeLessThan(0.8);
    await app.call("set_pinned", { pinned: false });
  });

  it("goes on painting the page once it has the focus back", async () => {
    await app.call("set_pinned", { pinned: true });
    const g = await geometry(window);
    const other = await openOtherWindow();
    await until(focusedWindow, (id) => id === other.id, "the other window's focus");
    await run("xdotool", ["windowactivate", window]);
    await until(focusedWindow, (id) => id === window, "the focus back");
    await other.close();
    // The window's paints wait a moment for the page after a focus change; they must go on.
    await app.driver.executeScript(
      `const cover = document.createElement("div");
       cover.id = "paint-check";
       cover.style = "position: fixed; inset: 0; background: #000; z-index: 2147483647";
       document.body.append(cover);`,
    );
    await until(
      () => shownIntensity(g, "maxima"),
      (value) => value < 0.1,
      "the page's black cover",
    );
    await app.driver.executeScript(`document.getElementById("paint-check").remove();`);
    await until(
      () => shownIntensity(g, "maxima"),
      (value) => value > 0.8,
      "the page without it",
    );
    await app.call("set_pinned", { pinned: false });
  });
});

describe("spotlight window at scale factor 2", () => {
  afterAll(() => keyring.clear("session_token"));

  it("is 1360 × 144 physical pixels at the spotlight position of its monitor", async () => {
    const app = await launchSettled({ env: { GDK_SCALE: "2" } });
    try {
      const window = await app.window();
      const g = await until(
        () => geometry(window),
        (g) => g.viewable && g.x === (screen.width - 1360) / 2 && g.y === screen.height / 5,
        "the spotlight position",
      );
      expect(g).toMatchObject({ width: 1360, height: 144, y: screen.height / 5 });
      // 400 points fit below the window's top edge on this 1080-pixel-high screen; a window
      // manager moves windows that would not.
      await app.call("resize_window", { height: 400 });
      const resized = await until(
        () => geometry(window),
        (g) => g.height === 800,
        "800 px",
      );
      expect(resized).toMatchObject({ x: g.x, y: g.y, width: 1360 });
    } finally {
      await app.close();
    }
  });
});
