// Processes the tests start and look into: their trees, names and environments, read from
// /proc, and the real executable started directly, as a user's launcher starts it.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { executable } from "./kestul.js";
import { until } from "./until.js";

const run = promisify(execFile);

// False once the process is gone or only a zombie that nobody has reaped yet.
export function running(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

async function childrenOf(pid: number): Promise<number[]> {
  try {
    const { stdout } = await run("pgrep", ["-P", String(pid)]);
    return stdout.split("\n").filter(Boolean).map(Number);
  } catch {
    return []; // pgrep exits 1 when there are none
  }
}

export async function descendantsOf(pid: number): Promise<number[]> {
  const found: number[] = [];
  for (const child of await childrenOf(pid)) {
    found.push(child, ...(await descendantsOf(child)));
  }
  return found;
}

export function commandName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// The environment the process started with; undefined once it has ended.
export function environmentOf(pid: number): Map<string, string> | undefined {
  try {
    const entries = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean);
    return new Map(
      entries.map((entry) => [entry.split("=", 1)[0]!, entry.slice(entry.indexOf("=") + 1)]),
    );
  } catch {
    return undefined;
  }
}

// Ends a process and what it started: politely first, then by force after a deadline.
export async function end(pid: number, started: number[]): Promise<void> {
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    // already gone
  }
  await until(
    async () => running(pid),
    (up) => !up,
    `process ${pid} to end`,
    5_000,
  ).catch(() => process.kill(pid, "SIGKILL"));
  for (const other of started) {
    if (running(other)) {
      try {
        process.kill(other, "SIGKILL");
      } catch {
        // ended meanwhile
      }
    }
  }
}

/** What the child has printed on its standard output so far. */
export function printed(child: ChildProcess): () => string {
  let text = "";
  child.stdout!.on("data", (chunk: Buffer) => (text += chunk.toString()));
  return () => text;
}

// The real executable started directly, as a user's launcher starts it.
export class Program {
  readonly output: string[] = [];
  private readonly closed: Promise<number | null>;

  private constructor(
    private readonly child: ChildProcess,
    readonly pid: number,
    private readonly dataHome: string,
  ) {
    const collect = (chunk: Buffer) => this.output.push(...chunk.toString("utf8").split("\n"));
    child.stdout!.on("data", collect);
    child.stderr!.on("data", collect);
    child.on("error", (error) => this.output.push(String(error)));
    this.closed = new Promise((resolve) => child.once("close", (code) => resolve(code)));
  }

  static start(env: NodeJS.ProcessEnv): Program {
    const dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"));
    const child = spawn(executable, [], {
      env: { ...env, XDG_DATA_HOME: dataHome },
      stdio: ["ignore", "pipe", "pipe"],
    });
    if (child.pid === undefined) {
      child.once("error", () => {}); // says no more than the error below
      rmSync(dataHome, { recursive: true, force: true });
      throw new Error(`cannot start ${executable}`);
    }
    return new Program(child, child.pid, dataHome);
  }

  // Adds what the program printed to a failure while waiting on it.
  async explained<T>(waiting: Promise<T>): Promise<T> {
    try {
      return await waiting;
    } catch (error) {
      const end = this.child.exitCode === null ? "" : ` (exited with ${this.child.exitCode})`;
      throw new Error(`${String(error)}\nkestul's output${end}:\n${this.output.join("\n")}`);
    }
  }

  /** The exit status once the program has ended and all it printed is in `output`; null when
   * a signal ended it. */
  exited(): Promise<number | null> {
    return this.closed;
  }

  async stop(): Promise<void> {
    await end(this.pid, await descendantsOf(this.pid));
    rmSync(this.dataHome, { recursive: true, force: true });
  }
}
