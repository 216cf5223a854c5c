// The global shortcuts on a real display under a real window manager: Super+Shift+Space shows
// and hides the window from anywhere, Super+Shift+J attaches a picture of the frontmost other
// program's window, a combination that another program holds stops the start, and in a Wayland
// session the desktop portal binds both.
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { BusPeer } from "../../driver/busPeer.js";
import {
  clearRecorded,
  recordEvents,
  recordedUntilNow,
  type HostEvent,
} from "../../driver/events.js";
import * as keyring from "../../driver/keyring.js";
import { Kestul, type LaunchOptions } from "../../driver/kestul.js";
import {
  differencesFromPattern,
  holdKeys,
  openPatternWindow,
  readPicture,
} from "../../driver/otherPrograms.js";
import { count, untilHome } from "../../driver/page.js";
import { Program } from "../../driver/processes.js";
import {
  focusedWindow,
  geometry,
  openOtherWindow,
  pressKeys,
  windowPid,
  type Geometry,
} from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);
const noWindow = "screenshot failed: no capturable window";
const spotlight = { x: (1920 - 680) / 2, y: 1080 / 5 };

async function launchSignedIn(options: LaunchOptions = {}): Promise<Kestul> {
  await keyring.store("session_token", "shortcuts-test-token");
  const app = await Kestul.launch(options);
  await untilHome(app);
  return app;
}

async function close(app: Kestul | undefined): Promise<void> {
  await app?.close();
  await keyring.clear("session_token");
}

const linesOf = (app: Kestul, line: string) => app.output.filter((l) => l === line).length;

// Shortcut events are handled one after the other, in the order of the keys. With no other
// window on screen a capture only prints its failure line, so once that line is out every key
// pressed before it has been handled.
async function afterEarlierKeys(app: Kestul): Promise<void> {
  const before = linesOf(app, noWindow);
  await pressKeys("super+shift+j");
  await until(
    async () => linesOf(app, noWindow),
    (lines) => lines === before + 1,
    "the capture's failure line",
  );
}

const untilShown = (window: string) =>
  until(
    () => geometry(window),
    (g) => g.viewable && g.x === spotlight.x && g.y === spotlight.y,
    "the window at its spotlight position",
  );
const untilHidden = (window: string) =>
  until(
    () => geometry(window),
    (g) => !g.viewable,
    "the window to hide",
  );
const untilFocused = (window: string) => until(focusedWindow, (id) => id === window, "the focus");

async function lockState(lock: "Caps Lock" | "Num Lock"): Promise<boolean> {
  const { stdout } = await run("xset", ["q"]);
  return new RegExp(`${lock}:\\s+on`).test(stdout);
}

describe("the toggle shortcut", () => {
  let app: Kestul;
  let window: string;

  beforeAll(async () => {
    app = await launchSignedIn();
    window = await app.window();
    await untilFocused(window);
  });
  afterAll(() => close(app));

  it("hides the window, and shows it again at its place with the focus", async () => {
    await pressKeys("super+shift+space");
    await untilHidden(window);
    await pressKeys("super+shift+space");
    await untilShown(window);
    await untilFocused(window);
  });

  it.each([
    ["Caps Lock", "Caps_Lock"],
    ["Num Lock", "Num_Lock"],
  ] as const)("works the same with %s on", async (lock, key) => {
    await pressKeys(key);
    try {
      expect(await lockState(lock)).toBe(true);
      await pressKeys("super+shift+space");
      await untilHidden(window);
      await pressKeys("super+shift+space");
      await untilShown(window);
      await untilFocused(window);
    } finally {
      await pressKeys(key);
    }
    expect(await lockState(lock)).toBe(false);
  });

  it("does nothing with Alt held as well", async () => {
    await pressKeys("super+alt+shift+space");
    await afterEarlierKeys(app);
    expect((await geometry(window)).viewable).toBe(true);
    await untilFocused(window);
  });

  it("acts once on a press, however long the keys are held, and not on the release", async () => {
    await pressKeys("super+shift+space");
    await untilHidden(window);
    // Keys held down repeat after 20 ms, every 20 ms.
    await run("xset", ["r", "rate", "20", "50"]);
    try {
      await run("xdotool", ["keydown", "super+shift+space"]);
      await untilShown(window);
      await untilFocused(window);
      await recordEvents(app, ["window-focus"]);
      // Held for a dozen repeats: a hide would lose the focus, which the page would hear of.
      await new Promise((resolve) => setTimeout(resolve, 250));
      await run("xdotool", ["keyup", "super+shift+space"]);
      await afterEarlierKeys(app);
      expect(await recordedUntilNow(app)).toEqual([]);
      expect((await geometry(window)).viewable).toBe(true);
    } finally {
      await run("xset", ["r", "rate"]);
    }
  });

  it("captures nothing when no other program has a window, and says so once", async () => {
    await recordEvents(app, ["screenshot-captured"]);
    await clearRecorded(app);
    const before = await geometry(window);
    await afterEarlierKeys(app);
    expect(app.output.filter((line) => line.startsWith("screenshot failed: "))).toEqual(
      Array(linesOf(app, noWindow)).fill(noWindow),
    );
    expect(await recordedUntilNow(app)).toEqual([]);
    expect(await geometry(window)).toEqual(before);
    await untilFocused(window);
  });
});

describe("the capture shortcut", () => {
  let app: Kestul;
  let window: string;
  const files: string[] = [];

  beforeAll(async () => {
    app = await launchSignedIn();
    window = await app.window();
    await recordEvents(app, ["screenshot-captured"]);
  });
  afterAll(async () => {
    await close(app);
    for (const file of files) rmSync(file, { force: true });
  });

  async function captured(): Promise<{ path: string; appName: string | null }> {
    const [event] = await until(
      () => recordedUntilNow(app),
      (events: HostEvent[]) => events.length === 1,
      "the screenshot event",
    );
    await clearRecorded(app);
    const payload = event!.payload as { path: string; appName: string | null };
    files.push(payload.path);
    return payload;
  }

  it("attaches the window behind ours with that window's own pixels, also where ours covers it", async () => {
    // Pinned, the window stays over the other program's window when that one takes the focus.
    await app.call("set_pinned", { pinned: true });
    const ours = await untilShown(window);
    const other = await openPatternWindow(640, 300, ours.x + 100, ours.y - 120);
    try {
      const theirs = await until(
        () => geometry(other.id),
        (g) => g.viewable,
        "the pattern window",
      );
      expect(overlap(ours, theirs)).toBeGreaterThan(0);

      await pressKeys("super+shift+j");
      const payload = await captured();
      expect(Object.keys(payload)).toEqual(["path", "appName"]);
      expect(payload.appName).toBe("pattern_window");
      expect(dirname(payload.path)).toBe(tmpdir());
      expect(payload.path).toMatch(/\/kestul-shot-\d+\.png$/);
      const picture = await readPicture(payload.path);
      expect([picture.width, picture.height]).toEqual([640, 300]);
      expect(differencesFromPattern(picture)).toBe(0);
    } finally {
      await other.close();
      await app.call("set_pinned", { pinned: false });
    }
  });

  it("shows the hidden window with the picture attached", async () => {
    if ((await geometry(window)).viewable) {
      await pressKeys("super+shift+space");
      await untilHidden(window);
    }
    const other = await openPatternWindow(320, 200, 100, 100);
    try {
      await untilFocused(other.id);
      await pressKeys("super+shift+j");
      const payload = await captured();
      await untilShown(window);
      await untilFocused(window);
      await until(
        () =>
          app.driver.executeScript<string[]>(
            `return [...document.querySelectorAll(".input-bar .file-chip")].map((c) => c.title)`,
          ),
        (titles) => titles.at(-1) === payload.path,
        "the picture's chip after the chips already there",
      );
      expect((await readPicture(payload.path)).width).toBe(320);
    } finally {
      await other.close();
    }
  });

  // Athena, Motif and older toolkits' windows do not name their process; ours stays in front.
  it.each([
    ["xmessage's window, named by its class", "xmessage", "Xmessage"],
    ["a window without a class, named by its title", "pattern window", "pattern-window"],
  ])("captures %s, though it names no process", async (_what, program, name) => {
    const other =
      program === "xmessage"
        ? await openOtherWindow()
        : await openPatternWindow(320, 200, 100, 100, { pid: false });
    try {
      await untilFocused(other.id);
      expect(await windowPid(other.id)).toBeNull();
      const { width, height } = await geometry(other.id);
      await pressKeys("super+shift+j");
      const payload = await captured();
      expect(payload.appName).toBe(name);
      const picture = await readPicture(payload.path);
      expect([picture.width, picture.height]).toEqual([width, height]);
      if (program === "pattern window") expect(differencesFromPattern(picture)).toBe(0);
    } finally {
      await other.close();
    }
  });
});

function overlap(a: Geometry, b: Geometry): number {
  const width = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const height = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  return Math.max(0, width) * Math.max(0, height);
}

describe("a combination that another program holds", () => {
  it("stops the start with the reason and status 101", async () => {
    const held = await holdKeys("space", "super", "shift");
    expect(held.grabbed).toBe(true);
    const program = Program.start(process.env);
    try {
      expect(await program.exited()).toBe(101);
      expect(program.output).toContain(
        "Failed to setup app: Super+Shift+Space is already taken by another program",
      );
    } finally {
      await program.stop();
      await held.release();
    }
  });
});

describe("in a Wayland session with the desktop portal", () => {
  let portal: BusPeer;
  let app: Kestul;
  let window: string;
  // "ID TRIGGER" of each shortcut bound so far.
  const bound = () =>
    portal.lines().flatMap((line) => (line.startsWith("bound ") ? [line.slice(6)] : []));

  beforeAll(async () => {
    portal = await BusPeer.start("global_shortcuts_portal.py");
    app = await launchSignedIn({ env: { XDG_SESSION_TYPE: "wayland" } });
    window = await app.window();
  });
  afterAll(async () => {
    await close(app);
    await portal?.stop();
  });

  it("binds both shortcuts through the portal, and grabs no keys of its own", async () => {
    await until(
      async () => bound(),
      (shortcuts) => shortcuts.length === 2,
      "both shortcuts bound",
    );
    expect(bound()).toEqual(["toggle SUPER+SHIFT+space", "capture SUPER+SHIFT+j"]);
    const held = await holdKeys("space", "super", "shift");
    await held.release();
    expect(held.grabbed).toBe(true);
  });

  it("toggles the window when the portal says the shortcut was pressed", async () => {
    await untilFocused(window);
    portal.send("activate toggle");
    await untilHidden(window);
    portal.send("activate toggle");
    await untilShown(window);
    await untilFocused(window);
  });
});

describe("in a Wayland session without the desktop portal", () => {
  it("starts anyway and says once how to bind a key of the desktop's own", async () => {
    const app = await launchSignedIn({ env: { XDG_SESSION_TYPE: "wayland" } });
    try {
      const hint = (line: string) => line.startsWith("global shortcuts unavailable: ");
      await until(
        async () => app.output.filter(hint),
        (lines) => lines.length > 0,
        "the hint",
      );
      expect(app.output.filter(hint)).toEqual([
        "global shortcuts unavailable: the desktop portal offers no GlobalShortcuts. To show " +
          'and hide kestul with a key, bind the key to the command "kestul" in the desktop\'s ' +
          "keyboard settings: running it again shows or hides the window.",
      ]);
      expect(await count(app, ".input-bar input")).toBe(1);
    } finally {
      await close(app);
    }
  });
});
