// Reads the X server's own view of windows and focus, as a user's desktop sees them.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";

import { until } from "./until.js";

const run = promisify(execFile);

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
  viewable: boolean;
}

// The test display unless another X display is named.
function on(display?: string): { env?: NodeJS.ProcessEnv } {
  return display ? { env: { ...process.env, DISPLAY: display } } : {};
}

export async function windowsNamed(title: string, display?: string): Promise<string[]> {
  try {
    const { stdout } = await run("xdotool", ["search", "--name", `^${title}$`], on(display));
    return stdout.split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// Application windows only: GTK's hidden client leader window carries the same name, and so
// does the small window off screen that GTK maps, past the window manager, once it has taken a
// drop.
export async function appWindowsNamed(title: string, display?: string): Promise<string[]> {
  const found: string[] = [];
  for (const id of await windowsNamed(title, display)) {
    const { stdout } = await run("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], on(display));
    if (!/_NET_WM_WINDOW_TYPE_NORMAL/.test(stdout)) continue;
    const info = await run("xwininfo", ["-id", id], on(display));
    if (/Override Redirect State: no/.test(info.stdout)) found.push(id);
  }
  return found;
}

export async function geometry(window: string, display?: string): Promise<Geometry> {
  const { stdout } = await run("xwininfo", ["-id", window], on(display));
  const field = (label: string): number => {
    const match = stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`));
    if (!match) throw new Error(`xwininfo printed no ${label}`);
    return Number(match[1]);
  };
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
    viewable: /Map State: IsViewable/.test(stdout),
  };
}

/** The process that a window names in _NET_WM_PID; null when it names none. */
export async function windowPid(window: string): Promise<number | null> {
  const { stdout } = await run("xprop", ["-id", window, "_NET_WM_PID"]);
  const match = /= (\d+)$/m.exec(stdout);
  return match ? Number(match[1]) : null;
}

export async function focusedWindow(): Promise<string> {
  const { stdout } = await run("xdotool", ["getwindowfocus"]);
  return stdout.trim();
}

export async function pressKeys(keys: string): Promise<void> {
  await run("xdotool", ["key", keys]);
}

// Another program's window, which takes the focus when it appears.
export async function openOtherWindow(): Promise<{ id: string; close: () => Promise<void> }> {
  const title = `other-${process.pid}-${Date.now()}`;
  const child: ChildProcess = spawn(
    "xmessage",
    ["-title", title, "-name", title, "another program"],
    {
      stdio: "ignore",
    },
  );
  const [id] = await until(
    () => windowsNamed(title),
    (ids) => ids.length > 0,
    "the other window",
  );
  return {
    id: id!,
    close: async () => {
      child.kill("SIGKILL");
      await until(
        () => windowsNamed(title),
        (ids) => ids.length === 0,
        "the other window to go",
      );
    },
  };
}
