// Starts a program under the first-paint probe and follows it until it has ended.
import { spawn, type ChildProcess } from "node:child_process";
import { closeSync, openSync } from "node:fs";
import { basename, join } from "node:path";
import { createInterface } from "node:readline";
import { benchBuildDir, logDir } from "./paths.js";
import { descendantsOf } from "./processTree.js";
import { sleep } from "./sleep.js";

const probe = join(benchBuildDir, "first_paint", "first-paint");

export interface Launched {
  pid: number;
  /** From exec to the first frame of the window that shows the page. */
  firstPaintMs: number;
  stop(): Promise<void>;
}

// Sends a signal; false when the process is gone.
function signal(pid: number, name: NodeJS.Signals | 0): boolean {
  try {
    process.kill(pid, name);
    return true;
  } catch {
    return false;
  }
}

const alive = (pid: number) => signal(pid, 0);

export async function launchUntilFirstPaint(
  command: readonly string[],
  env: NodeJS.ProcessEnv,
): Promise<Launched> {
  // The program's output is kept in a log of its own, named after it.
  const log = openSync(join(logDir, `${basename(command[0]!)}.log`), "a");
  const child: ChildProcess = spawn(probe, command, { env, stdio: ["ignore", "pipe", log] });
  closeSync(log);
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  const next = async (): Promise<string> => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${command[0]} ended before it showed its page`);
    return value;
  };
  const pid = Number((await next()).match(/^pid (\d+)$/)?.[1]);
  const report = await next();
  const firstPaint = report.match(/^first-paint ([\d.]+)$/)?.[1];
  if (firstPaint === undefined) {
    await exited;
    throw new Error(`${command[0]} showed no page: ${report}`);
  }
  return {
    pid,
    firstPaintMs: Number(firstPaint),
    // Ends the program and waits until its WebKit processes are gone too, so the next start
    // is cold and alone.
    async stop() {
      const tree = [pid, ...descendantsOf(pid)];
      signal(pid, "SIGTERM");
      await exited;
      for (let waited = 0; tree.some(alive); waited += 50) {
        if (waited > 5_000) tree.forEach((left) => signal(left, "SIGKILL"));
        await sleep(50);
      }
    },
  };
}
