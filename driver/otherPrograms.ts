// Other programs on the test display: one that holds a key combination the way a global
// shortcut does, and one whose window draws a known pattern.
import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { buildDir } from "./kestul.js";
import { ended } from "./busPeer.js";
import { printed } from "./processes.js";
import { windowsNamed } from "./x11.js";
import { until } from "./until.js";

const run = promisify(execFile);
const helpers = join(buildDir, "tests/e2e/helpers");

export interface HeldKeys {
  /** False when another program held the combination first. */
  grabbed: boolean;
  release(): Promise<void>;
}

/** Grabs KEYSYM with the modifiers (shift, control, alt, super) on the root window. */
export async function holdKeys(keysym: string, ...modifiers: string[]): Promise<HeldKeys> {
  const child = spawn(join(helpers, "grab_keys"), [keysym, ...modifiers], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const output = printed(child);
  const answer = await until(
    async () => output(),
    (text) => /grabbed|taken/.test(text),
    `the grab of ${keysym}`,
  );
  return { grabbed: answer.includes("grabbed"), release: () => ended(child) };
}

/** The colour the pattern window draws at (x, y) of itself: red, green, blue. */
export function patternAt(x: number, y: number): [number, number, number] {
  return [x & 0xff, y & 0xff, (16 * (x >> 8) + (y >> 8)) & 0xff];
}

export interface PatternWindow {
  id: string;
  close(): Promise<void>;
}

/** Another program's ordinary window, asking to stand at (x, y); it takes the focus. Without
 * `pid` it does not name its process (`_NET_WM_PID`), as older toolkits' windows do not. */
export async function openPatternWindow(
  width: number,
  height: number,
  x: number,
  y: number,
  { pid = true }: { pid?: boolean } = {},
): Promise<PatternWindow> {
  const args = [...[width, height, x, y].map(String), ...(pid ? [] : ["no-pid"])];
  const child = spawn(join(helpers, "pattern_window"), args, {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const output = printed(child);
  const id = (
    await until(
      async () => output().match(/^window (0x[0-9a-f]+)$/m)?.[1] ?? "",
      (found) => found !== "",
      "the pattern window",
    )
  ).replace(/^0x/, "");
  return {
    id: String(parseInt(id, 16)),
    close: async () => {
      await ended(child);
      await until(
        () => windowsNamed("pattern-window"),
        (ids) => ids.length === 0,
        "the pattern window to go",
      );
    },
  };
}

/** Asks the window manager to close the window, as its close button or Alt+F4 would. */
export async function closeWindow(window: string): Promise<void> {
  await run(join(helpers, "close_window"), [window]);
}

export interface Picture {
  width: number;
  height: number;
  /** Three bytes a pixel, row after row. */
  rgb: Buffer;
}

export async function readPicture(file: string): Promise<Picture> {
  const { stdout: size } = await run("identify", ["-format", "%w %h", file]);
  const [width, height] = size.split(" ").map(Number);
  const { stdout } = await run("convert", [file, "-depth", "8", "rgb:-"], {
    encoding: "buffer",
    maxBuffer: 64 * 1024 * 1024,
  });
  return { width: width!, height: height!, rgb: stdout };
}

/** The pixels of the picture that are not the pattern's. */
export function differencesFromPattern(picture: Picture): number {
  let differing = 0;
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const at = (y * picture.width + x) * 3;
      const [r, g, b] = patternAt(x, y);
      if (picture.rgb[at] !== r || picture.rgb[at + 1] !== g || picture.rgb[at + 2] !== b) {
        differing++;
      }
    }
  }
  return differing;
}
