// Runs a server process that prints "listening URL" once it takes connections: the real product
// service, the model API stand-in, the tests' release server.
import { spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { closeSync, openSync } from "node:fs";
import { Readable } from "node:stream";
import { fileURLToPath } from "node:url";
import { ChildLines } from "./childLines.js";

export const modelApiScript = fileURLToPath(
  new URL("../standins/model-api/server.mjs", import.meta.url),
);

export interface ServerOptions {
  stderrFile?: string;
  env?: Record<string, string>;
}

export class ServerProcess {
  readonly exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  readonly stdout: ChildLines;
  readonly stderr: ChildLines;
  #child: ChildProcess;

  // With `stderrFile`, standard error goes to that file instead of `stderr`: for servers that
  // write a line a request under load. `env` is added to the environment.
  constructor(command: string, args: string[], { stderrFile, env }: ServerOptions = {}) {
    const logFd = stderrFile === undefined ? null : openSync(stderrFile, "a");
    this.#child = spawn(command, args, {
      stdio: ["pipe", "pipe", logFd ?? "pipe"],
      env: { ...process.env, ...env },
    });
    if (logFd !== null) closeSync(logFd);
    this.stdout = new ChildLines(this.#child.stdout!);
    this.stderr = new ChildLines(this.#child.stderr ?? Readable.from([]));
    this.exited = once(this.#child, "exit").then(([code, signal]) => ({ code, signal }));
  }

  // Starts it and yields the base URL it announced.
  static async start(command: string, args: string[], options: ServerOptions = {}) {
    const server = new ServerProcess(command, args, options);
    const at = await server.stdout.waitFor((line) => line.startsWith("listening "));
    return { server, baseUrl: server.stdout.lines[at]!.slice("listening ".length) };
  }

  get pid() {
    return this.#child.pid!;
  }

  async stop(signal: NodeJS.Signals = "SIGKILL") {
    this.#child.kill(signal);
    return this.exited;
  }
}

// The model API stand-in on a port the system picks, with its `args`.
export const startModelApi = (args: string[]) =>
  ServerProcess.start(process.execPath, [modelApiScript, "--port", "0", ...args]);
