// "kestul:" URLs opened through the desktop, with the program installed and registered the way
// scripts/install does it for a user.
import { createHash } from "node:crypto";
import { execFile } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync, realpathSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clearRecorded, recordEvents, recordedUntilNow } from "../../driver/events.js";
import { gioOpen, installForUser, type Installed } from "../../driver/install.js";
import { Kestul, alive, appId } from "../../driver/kestul.js";
import { appWindowsNamed, focusedWindow, geometry } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);
const standins = resolve(import.meta.dirname, "../../standins");
const spotlight = { x: (1920 - 680) / 2, y: 1080 / 5 };

let installed: Installed;
beforeAll(async () => {
  installed = await installForUser();
});
afterAll(() => installed.remove());

// Every file under a folder, by its path relative to the folder.
function filesUnder(folder: string): string[] {
  return readdirSync(folder, { recursive: true, encoding: "utf8" })
    .filter((path) => statSync(join(folder, path)).isFile())
    .sort();
}

const digest = (path: string) => createHash("sha256").update(readFileSync(path)).digest("hex");

// The width and height that a PNG file's header gives.
function pngSize(path: string): [number, number] {
  const header = readFileSync(path).subarray(16, 24);
  return [header.readUInt32BE(0), header.readUInt32BE(4)];
}

// The process that holds the application's name on the session bus.
async function busOwner(): Promise<number> {
  const { stdout } = await run("gdbus", [
    "call",
    "--session",
    "--dest",
    "org.freedesktop.DBus",
    "--object-path",
    "/org/freedesktop/DBus",
    "--method",
    "org.freedesktop.DBus.GetConnectionUnixProcessID",
    appId,
  ]);
  return Number(/uint32 (\d+)/.exec(stdout)![1]);
}

describe("the install", () => {
  it("holds the program, its entries and icons, and nothing of the stand-ins", () => {
    const files = filesUnder(installed.prefix);
    expect(files).toEqual(
      expect.arrayContaining([
        "bin/kestul",
        "share/applications/kestul.desktop",
        "etc/xdg/autostart/kestul.desktop",
        "share/icons/hicolor/scalable/apps/kestul.svg",
      ]),
    );
    expect(realpathSync(join(installed.prefix, "bin/kestul"))).toMatch(/\/lib\/kestul\/kestul$/);
    for (const size of [16, 32, 48, 64, 128, 256]) {
      const icon = join(installed.prefix, `share/icons/hicolor/${size}x${size}/apps/kestul.png`);
      expect(pngSize(icon)).toEqual([size, size]);
    }
    const standinFiles = new Set(filesUnder(standins).map((path) => digest(join(standins, path))));
    const copies = files.filter((path) => standinFiles.has(digest(join(installed.prefix, path))));
    expect(copies).toEqual([]);
  });

  it("writes entries that validate and run the installed program, quoted", async () => {
    const entries = ["share/applications/kestul.desktop", "etc/xdg/autostart/kestul.desktop"].map(
      (path) => join(installed.prefix, path),
    );
    const checked = await run("desktop-file-validate", entries);
    expect(checked.stdout + checked.stderr).toBe("");
    const [launcher, autostart] = entries.map((path) => readFileSync(path, "utf8"));
    expect(launcher).toContain(`\nExec="${installed.executable}" %u\n`);
    expect(launcher).toContain("\nMimeType=x-scheme-handler/kestul;\n");
    expect(autostart).toContain(`\nExec="${installed.executable}"\n`);
    // Once the program is gone, the session skips the entry, which may outlive it.
    expect(autostart).toContain(`\nTryExec=${installed.executable}\n`);
  });

  it("registers the entry as the user's handler of the scheme and as started with the session", async () => {
    const { stdout } = await run("gio", ["mime", "x-scheme-handler/kestul"], {
      env: installed.env,
    });
    expect(stdout).toMatch(/Default application for .x-scheme-handler\/kestul.: kestul\.desktop/);
    const link = join(installed.env.XDG_CONFIG_HOME!, "autostart/kestul.desktop");
    expect(readlinkSync(link)).toBe(join(installed.prefix, "etc/xdg/autostart/kestul.desktop"));
  });
});

describe("a kestul: URL while kestul runs", () => {
  let app: Kestul;
  let window: string;

  beforeAll(async () => {
    app = await Kestul.launch();
    window = await app.window();
    await recordEvents(app, ["deep-link-opened"]);
  });
  afterAll(async () => {
    await app.close();
  });

  const opened = async () =>
    (await recordedUntilNow(app)).filter((item) => item.event === "deep-link-opened");

  it.each([
    { state: "shown", visible: true, url: "kestul://open/thread?id=1" },
    { state: "hidden", visible: false, url: "kestul:plain%20text" },
  ])("reaches the page and leaves the window $state", async ({ visible, url }) => {
    if (!visible) {
      await app.call("window|hide");
      await until(
        () => geometry(window),
        (g) => !g.viewable,
        "the window to hide",
      );
    }
    await gioOpen(installed.env, url);
    const events = await until(
      opened,
      (events) => events.some((item) => JSON.stringify(item.payload) === JSON.stringify([url])),
      "the URL in the page",
    );
    expect(events.at(-1)!.payload).toEqual([url]);
    expect((await geometry(window)).viewable).toBe(visible);
  });

  it.each([
    { args: ["https://example.com/x"], refused: ["https://example.com/x"] },
    { args: ["kestul://fine", "--help", "/tmp/notes.md"], refused: ["--help", "/tmp/notes.md"] },
  ])(
    "refuses $refused with a line each, and the program hears nothing",
    async ({ args, refused }) => {
      await clearRecorded(app);
      const before = await geometry(window);
      const failure = await run(installed.executable, args).then(
        () => null,
        (error: { code: number; stderr: string; stdout: string }) => error,
      );
      expect(failure).toMatchObject({
        code: 2,
        stdout: "",
        stderr: refused
          .map((argument) => `refused the argument "${argument}": only kestul: URLs are accepted\n`)
          .join(""),
      });
      expect(await opened()).toEqual([]);
      expect(await geometry(window)).toEqual(before);
    },
  );
});

describe("a kestul: URL while kestul is not running", () => {
  it("starts the installed program as at every start", async () => {
    await gioOpen(installed.env, "kestul://started");
    const [id] = await until(
      () => appWindowsNamed("kestul"),
      (ids) => ids.length === 1,
      "the window",
    );
    const g = await until(
      () => geometry(id!),
      (g) => g.viewable && g.x === spotlight.x && g.y === spotlight.y,
      "the window at its spotlight position",
    );
    expect(g).toMatchObject({ width: 680, height: 72 });
    await until(focusedWindow, (focused) => focused === id, "the focus");
    const pid = await busOwner();
    try {
      const commandLine = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      expect(commandLine.slice(0, 2)).toEqual([installed.executable, "kestul://started"]);
    } finally {
      process.kill(pid, "SIGTERM");
      await until(
        async () => alive(pid),
        (up) => !up,
        "the program to end",
      ).catch((failure: unknown) => {
        // Still failed, but a program left holding the bus name would fail every later start.
        process.kill(pid, "SIGKILL");
        throw failure;
      });
    }
  });
});
