// The program started in a Wayland session: its window still has to be an X11 window, run by
// Xwayland, since its placement, keep-above and focus tracking work only there.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { Program, commandName, descendantsOf, environmentOf } from "../../driver/processes.js";
import { Weston, connectedSockets } from "../../driver/weston.js";
import { appWindowsNamed, geometry } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);

// How many colours the window shows: one while nothing but its background is drawn.
async function colours(window: string, display: string): Promise<number> {
  const { stdout } = await run("convert", [
    "-display",
    display,
    `x:${window}`,
    "-format",
    "%k",
    "info:",
  ]);
  return Number(stdout.trim());
}

async function windowPid(window: string, display: string): Promise<number> {
  const { stdout } = await run("xprop", ["-display", display, "-id", window, "_NET_WM_PID"]);
  return Number(stdout.match(/= (\d+)/)?.[1]);
}

// Every X window of the process; a program that ended just before may still have some until
// the X server has noticed.
async function windowsOf(pid: number, display: string): Promise<string[]> {
  try {
    const { stdout } = await run("xdotool", ["search", "--pid", String(pid)], {
      env: { ...process.env, DISPLAY: display },
    });
    return stdout.split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

const isX11Socket = (path: string) => /\/\.X11-unix\/X\d+$/.test(path);

let weston: Weston;

beforeAll(async () => {
  weston = await Weston.start();
  // Signed in, the page is one input row and keeps the window at its first height.
  await keyring.store("session_token", "wayland-test-token");
});
afterAll(async () => {
  await weston?.stop();
  await keyring.clear("session_token");
});

describe("started in a Wayland session", () => {
  let app: Program;
  let appeared: Promise<string> | undefined;
  // The window on Xwayland, waited for once; every test here fails without it.
  const theWindow = (): Promise<string> =>
    (appeared ??= app.explained(
      until(
        () => appWindowsNamed("kestul", weston.display),
        (ids) => ids.length === 1,
        "the window on Xwayland",
      ).then(([id]) => id!),
    ));

  beforeAll(() => {
    app = Program.start(weston.environment());
  });
  afterAll(async () => {
    await app?.stop();
  });

  it("opens its window through Xwayland, from its own process", async () => {
    const window = await theWindow();
    expect(await windowPid(window, weston.display)).toBe(app.pid);
    expect(await windowsOf(app.pid, weston.display)).toContain(window);
    const sockets = await connectedSockets(app.pid);
    expect(sockets.some(isX11Socket)).toBe(true);
    expect(sockets).not.toContain(weston.socketPath);
  });

  it("draws the page into it", async () => {
    const window = await theWindow();
    await until(
      () => colours(window, weston.display),
      (count) => count > 1,
      "the page to be drawn",
    );
  });

  // Weston 10's X window manager keeps a position only if the window already stood somewhere
  // other than 0,0 when it asked to be mapped; of a move asked for later it applies the size
  // alone. The program maps its window first and places it afterwards, so weston's shell
  // picks the place, at random within the output: only that the whole window lies on the
  // output holds.
  it("is 680 × 72 and lies on weston's output", async () => {
    const window = await theWindow();
    const g = await until(
      () => geometry(window, weston.display),
      (g) => g.viewable && g.width === 680 && g.height === 72,
      "the window's size",
    );
    expect(g.x).toBeGreaterThanOrEqual(0);
    expect(g.y).toBeGreaterThanOrEqual(0);
    expect(g.x + g.width).toBeLessThanOrEqual(weston.output.width);
    expect(g.y + g.height).toBeLessThanOrEqual(weston.output.height);
  });

  it("leaves GDK_BACKEND out of the programs it starts", async () => {
    await theWindow();
    // The web process starts after GTK has chosen its backend, like any program opened later.
    await until(
      async () => (await descendantsOf(app.pid)).map(commandName),
      (names) => names.includes("WebKitWebProces"),
      "the web process",
    );
    const started = new Map<string, Map<string, string>>();
    for (const pid of await descendantsOf(app.pid)) {
      const env = environmentOf(pid);
      if (env) started.set(`${commandName(pid)} (${pid})`, env);
    }
    expect([...started.keys()].some((name) => name.startsWith("WebKitWebProces"))).toBe(true);
    for (const [name, env] of started) {
      expect(env.has("GDK_BACKEND"), name).toBe(false);
    }
  });
});

describe("started with GDK_BACKEND=wayland", () => {
  it("uses Wayland as the user asked, and opens no X11 window", async () => {
    const app = Program.start(weston.environment({ GDK_BACKEND: "wayland" }));
    try {
      // GDK connects to its display before the program creates any window: once it speaks
      // Wayland, an X11 display would have been opened already if it were going to be.
      const sockets = await app.explained(
        until(
          () => connectedSockets(app.pid),
          (paths) => paths.includes(weston.socketPath),
          "the program on weston's Wayland socket",
        ),
      );
      expect(sockets.some(isX11Socket)).toBe(false);
      expect(await windowsOf(app.pid, weston.display)).toEqual([]);
    } finally {
      await app.stop();
    }
  });
});
