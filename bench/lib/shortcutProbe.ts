// Drives the shortcut probe (bench/shortcut_probe), which presses key combinations through
// XTEST and times, from the X server's side, what a window or a directory shows of them. Its
// times are CLOCK_MONOTONIC nanoseconds, as process.hrtime.bigint() reads.
import { spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { benchBuildDir } from "./paths.js";

const probePath = join(benchBuildDir, "shortcut_probe", "shortcut-probe");

/** What came of a key combination, and when: from the press to the window's change or the file,
 * and for a window shown, to the first drawing into it (none within the probe's deadline: NaN). */
export interface Outcome {
  kind: "shown" | "hidden" | "file" | "none";
  ms: number;
  drawnMs?: number;
  file?: string;
}

export class ShortcutProbe {
  private readonly lines: AsyncIterator<string>;

  private constructor(private readonly child: ChildProcess) {
    this.lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  }

  static open(windowId: string): ShortcutProbe {
    return new ShortcutProbe(spawn(probePath, [windowId], { stdio: ["pipe", "pipe", "inherit"] }));
  }

  private async ask(command: string): Promise<Outcome> {
    this.child.stdin!.write(`${command}\n`);
    const { value, done } = await this.lines.next();
    if (done) throw new Error("the shortcut probe ended");
    const [kind, start, end, last] = (value as string).split(" ");
    if (kind === "error") throw new Error(`shortcut probe: ${value}`);
    const since = (time: string | undefined) =>
      time === undefined || time === "-" ? NaN : Number(BigInt(time) - BigInt(start!)) / 1e6;
    const ms = since(end);
    if (kind === "shown") return { kind, ms, drawnMs: since(last) };
    return { kind: kind as Outcome["kind"], ms, file: last };
  }

  /** Presses the keys (X keysym names); the window shown with the focus, or hidden. */
  keys(...keysyms: string[]): Promise<Outcome> {
    return this.ask(`keys ${keysyms.join(" ")}`);
  }

  /** Presses the keys; the first PNG file written whole into the directory. */
  file(directory: string, ...keysyms: string[]): Promise<Outcome> {
    return this.ask(`file ${directory} ${keysyms.join(" ")}`);
  }

  close(): void {
    this.child.stdin!.end();
    this.child.kill();
  }
}
