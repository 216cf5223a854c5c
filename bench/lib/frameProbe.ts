// Drives the frame probe (bench/frame_probe), which watches a rectangle of a window from the X
// server's side. Its times are CLOCK_MONOTONIC nanoseconds, as process.hrtime.bigint() reads.
import { spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import type { Kestul } from "../../driver/kestul.js";
import { benchBuildDir } from "./paths.js";

const probePath = join(benchBuildDir, "frame_probe", "frame-probe");

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A trigger's time and that of the first frame that changed the rectangle (none: no change within 2 s). */
export interface Change {
  startNs: bigint;
  frameNs?: bigint;
}

/** A key press and the first and last of the changes that followed it. */
export interface Settled {
  startNs: bigint;
  firstNs?: bigint;
  lastNs?: bigint;
}

/** Milliseconds between two probe times. */
export const msBetween = (from: bigint, to: bigint) => Number(to - from) / 1e6;

/** The window pixels an element of the page covers. */
export async function rectOf(app: Kestul, css: string): Promise<Rect> {
  return app.driver.executeScript<Rect>(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     const scale = window.devicePixelRatio;
     return { x: Math.floor(box.left * scale), y: Math.floor(box.top * scale),
              width: Math.ceil(box.width * scale), height: Math.ceil(box.height * scale) };`,
    css,
  );
}

export class FrameProbe {
  private readonly lines: AsyncIterator<string>;

  private constructor(private readonly child: ChildProcess) {
    this.lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  }

  static open(windowId: string): FrameProbe {
    return new FrameProbe(spawn(probePath, [windowId], { stdio: ["pipe", "pipe", "inherit"] }));
  }

  private async line(): Promise<string> {
    const { value, done } = await this.lines.next();
    if (done) throw new Error("the frame probe ended");
    if (value.startsWith("error")) throw new Error(`frame probe: ${value}`);
    return value;
  }

  private async ask(command: string): Promise<string> {
    this.child.stdin!.write(`${command}\n`);
    return this.line();
  }

  private async change(command: string): Promise<Change> {
    const [kind, start, frame] = (await this.ask(command)).split(" ");
    return { startNs: BigInt(start!), frameNs: kind === "frame" ? BigInt(frame!) : undefined };
  }

  async watchRegion(rect: Rect): Promise<void> {
    await this.ask(`region ${rect.x} ${rect.y} ${rect.width} ${rect.height}`);
  }

  /** Presses the key (an X keysym name) through XTEST; from the press to the first change. */
  key(keysym: string): Promise<Change> {
    return this.change(`key ${keysym}`);
  }

  /** Presses the key, then follows the changes until `quietMs` pass without one: from the press
   * to the first and to the last (none: no change within 2 s or `quietMs`, the longer). */
  async settle(keysym: string, quietMs: number): Promise<Settled> {
    const [kind, start, first, last] = (await this.ask(`settle ${keysym} ${quietMs}`)).split(" ");
    const startNs = BigInt(start!);
    if (kind !== "settled") return { startNs };
    return { startNs, firstNs: BigInt(first!), lastNs: BigInt(last!) };
  }

  /** Has the window manager focus the window; from its FocusIn to the first change. */
  focus(): Promise<Change> {
    return this.change("focus");
  }

  /** Every change for `ms` milliseconds: when the watch began and the time of each change. */
  async watch(ms: number): Promise<{ startNs: bigint; changesNs: bigint[] }> {
    const startNs = BigInt((await this.ask(`watch ${ms}`)).split(" ")[1]!);
    const changesNs: bigint[] = [];
    for (let line = await this.line(); line !== "end"; line = await this.line()) {
      changesNs.push(BigInt(line.split(" ")[1]!));
    }
    return { startNs, changesNs };
  }

  close(): void {
    this.child.stdin!.end();
    this.child.kill();
  }
}
