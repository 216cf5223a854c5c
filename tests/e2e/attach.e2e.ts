// Files dropped on the real window by another program: the input bar's look while they are
// over it, the chips of the dropped files and the window's height for their rows; and the grace
// after a drag, during which the focus coming back to the window resets no screen.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { dragFiles, whileDragging } from "../../driver/drag.js";
import { clearRecorded, recordEvents, recorded } from "../../driver/events.js";
import * as keyring from "../../driver/keyring.js";
import { Kestul } from "../../driver/kestul.js";
import {
  ask,
  click,
  count,
  fieldFocused,
  pageClick,
  press,
  textOf,
  untilHome,
} from "../../driver/page.js";
import { dataHomeWithThreads, sampleThreads } from "../../driver/threads.js";
import { focusedWindow, geometry, openOtherWindow } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);

const folder = mkdtempSync(join(tmpdir(), "kestul-attach-"));
// Names long enough that four of their chips fill a row.
const names = [
  "one.md",
  "two words in the name of a file.txt",
  "three-a-screenshot-of-the-window.png",
  "four-the-migration-of-the-thread-index.ts",
  "five.json",
  "six.log",
];
const files = names.map((name) => join(folder, name));

beforeAll(() => {
  for (const file of files) writeFileSync(file, `${file}\n`);
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));

async function untilHeight(app: Kestul, height: number): Promise<void> {
  const window = await app.window();
  await until(
    () => geometry(window),
    (g) => g.viewable && g.height === height,
    `the window at ${height} px`,
  );
}

/** The attached files' full paths, in the order of their chips. */
const attached = (app: Kestul): Promise<string[]> =>
  app.driver.executeScript<string[]>(
    `return [...document.querySelectorAll(".input-bar .file-chip")].map((chip) => chip.title)`,
  );

const chipNames = (app: Kestul): Promise<string[]> =>
  app.driver.executeScript<string[]>(
    `return [...document.querySelectorAll(".file-chip-name")].map((name) => name.textContent)`,
  );

describe("files dropped on the home screen", () => {
  let app: Kestul;
  let window: string;

  beforeAll(async () => {
    await keyring.store("session_token", "attach-test-token");
    app = await Kestul.launch();
    await untilHome(app);
    window = await app.window();
    await untilHeight(app, 72);
  });
  afterAll(async () => {
    await app.close();
    await keyring.clear("session_token");
  });

  it("marks the bar while files are over it, then attaches the dropped ones in order and focuses the field", async () => {
    // The focus elsewhere on the page, so that only the drop can bring it to the field.
    await app.driver.executeScript("document.querySelector('.profile-avatar').focus()");
    expect(await fieldFocused(app)).toBe(false);
    const printed = await whileDragging(window, "drop", files.slice(0, 2), async () => {
      await until(
        () => count(app, ".input-bar.drag-over"),
        (marked) => marked === 1,
        "the bar's drag-over look",
      );
      expect(await attached(app)).toEqual([]);
    });
    expect(printed).toMatch(/^finished accepted=1/m);
    await until(
      () => attached(app),
      (paths) => paths.length > 0,
      "the chips",
    );
    expect(await attached(app)).toEqual(files.slice(0, 2));
    expect(await chipNames(app)).toEqual(names.slice(0, 2));
    expect(await count(app, ".input-bar.drag-over")).toBe(0);
    expect(await fieldFocused(app)).toBe(true);
    // One row of chips.
    await untilHeight(app, 72 + 36);
  });

  it("appends only the files not attached yet, and a fifth file grows a second row", async () => {
    const printed = await dragFiles(window, "drop", [files[2]!, files[0]!, files[3]!, files[4]!]);
    expect(printed).toMatch(/^finished accepted=1/m);
    await until(
      () => attached(app),
      (paths) => paths.length > 2,
      "the new chips",
    );
    expect(await attached(app)).toEqual(files.slice(0, 5));
    await untilHeight(app, 72 + 2 * 36);
    // Four chips to a row, whatever their names, and the bar whole inside the window.
    const drawn = await app.driver.executeScript<{ rows: number[]; bar: number; window: number }>(
      `const tops = [...document.querySelectorAll(".file-chip")].map((chip) => chip.offsetTop);
       return {
         rows: [...new Set(tops)].map((top) => tops.filter((t) => t === top).length),
         bar: document.querySelector(".input-bar").getBoundingClientRect().bottom,
         window: window.innerHeight,
       };`,
    );
    expect(drawn).toEqual({ rows: [4, 1], bar: drawn.window, window: 72 + 2 * 36 });
  });

  it("files dragged away leave the bar as it was", async () => {
    await whileDragging(window, "leave", [files[5]!], async () => {
      await until(
        () => count(app, ".input-bar.drag-over"),
        (marked) => marked === 1,
        "the bar's drag-over look",
      );
    });
    // The leave is reported a moment after the drag goes, once no drop has followed.
    await until(
      () => count(app, ".input-bar.drag-over"),
      (marked) => marked === 0,
      "the look to clear",
    );
    expect(await attached(app)).toEqual(files.slice(0, 5));
    expect((await geometry(window)).height).toBe(72 + 2 * 36);
  });

  it("removing a chip takes its file off and the window back to one row", async () => {
    await click(app, ".file-chip:first-child .file-chip-remove");
    await until(
      () => attached(app),
      (paths) => paths.length === 4,
      "the chip to go",
    );
    expect(await attached(app)).toEqual(files.slice(1, 5));
    expect(await fieldFocused(app)).toBe(true);
    await untilHeight(app, 72 + 36);
  });

  it("on the thread's screen a drop attaches to its bar, which stays at the window's foot", async () => {
    // Sent with the attached files; the thread's own bar starts empty.
    await ask(app, "read these");
    await untilHeight(app, 500);
    expect(await attached(app)).toEqual([]);
    await dragFiles(window, "drop", [files[5]!]);
    await untilHeight(app, 500 + 36);
    expect(await attached(app)).toEqual([files[5]]);
    const barBottom = await app.driver.executeScript<number>(
      `return document.querySelector(".input-bar").getBoundingClientRect().bottom`,
    );
    expect(barBottom).toBe(500 + 36);
  });
});

// The grace is 1500 ms after the last drag event; a focus heard sooner than that keeps the
// screen, one heard later resets it to home.
const GRACE_MS = 1500;

describe("the drag grace", () => {
  let app: Kestul;
  let window: string;

  beforeAll(async () => {
    await keyring.store("session_token", "attach-test-token");
    app = await Kestul.launch({ dataHome: dataHomeWithThreads(sampleThreads).dataHome });
    await untilHome(app);
    window = await app.window();
    await until(focusedWindow, (id) => id === window, "the focus");
    // Pinned, the window stays on view while another program has the focus.
    await click(app, ".pin-toggle");
    await until(
      () => count(app, ".pin-toggle.on"),
      (on) => on === 1,
      "the pin",
    );
    await recordEvents(app, ["drag-drop", "window-focus"]);
  });
  afterAll(async () => {
    await app.close();
    await keyring.clear("session_token");
  });

  const heard = async (what: (event: { event: string; payload: unknown }) => boolean) =>
    (await recorded(app))?.some(what) ?? false;
  const focusBack = (item: { event: string; payload: unknown }) =>
    item.event === "window-focus" && (item.payload as { focused: boolean }).focused;
  const dragLeave = (item: { event: string; payload: unknown }) =>
    item.event === "drag-drop" && (item.payload as { type: string }).type === "leave";

  /**
   * Gives the focus to another program, drags a file over the window and away, waits `pause`
   * ms after the page heard the drag end, and gives the focus back. Answers how long after the
   * drag began the page heard the focus come back: an upper bound of the grace's reading.
   */
  async function dragAndRefocus(pause: number): Promise<number> {
    const other = await openOtherWindow();
    try {
      await until(focusedWindow, (id) => id === other.id, "the other program's focus");
      await clearRecorded(app);
      const dragStart = Date.now();
      await dragFiles(window, "leave", [files[0]!]);
      if (pause > 0) {
        await until(() => heard(dragLeave), Boolean, "the drag's end");
        await new Promise((resolve) => setTimeout(resolve, pause));
      }
      await run("xdotool", ["windowactivate", window]);
      await until(() => heard(focusBack), Boolean, "the focus back");
      return Date.now() - dragStart;
    } finally {
      await other.close();
    }
  }

  const screenTitle = (): Promise<string> => textOf(app, ".conv-header-title");

  // Opens a screen from home with the page's own click: a click of the WebDriver pointer here
  // can meet the real pointer's events that closing the other program's window set off, and
  // land on another row.
  async function open(opener: string, title: string): Promise<void> {
    await pageClick(app, opener);
    await until(screenTitle, (shown) => shown === title, "the screen");
  }

  it.each([
    ["settings", ".profile-avatar", "settings"],
    ["all threads", ".more-button", "all threads"],
  ])("a focus soon after a drag keeps %s on view", async (_name, opener, title) => {
    // A slow moment of the machine may take the round trip past the grace; only a focus
    // heard within it says anything, so such a round is tried again.
    for (let round = 0; round < 3; round++) {
      await open(opener, title);
      const elapsed = await dragAndRefocus(0);
      if (elapsed >= GRACE_MS) {
        if ((await screenTitle()) !== "") await press(app, Key.ESCAPE);
        await untilHome(app);
        continue;
      }
      // The page draws a change before it handles the next script, so this is the screen
      // after the focus.
      expect(await screenTitle()).toBe(title);
      await press(app, Key.ESCAPE);
      await untilHome(app);
      return;
    }
    throw new Error("no round brought the focus back within the grace");
  });

  it.each([
    ["settings", ".profile-avatar", "settings"],
    ["all threads", ".more-button", "all threads"],
  ])("a focus 1500 ms or more after a drag resets %s to home", async (_name, opener, title) => {
    await open(opener, title);
    await dragAndRefocus(GRACE_MS);
    await untilHome(app);
    expect(await count(app, ".conversation-header")).toBe(0);
  });
});
