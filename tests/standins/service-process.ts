// Runs a stand-in server (the web service unless told otherwise) on a free loopback port.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { once } from "node:events";
import { fileURLToPath } from "node:url";
import { ChildLines } from "./child-lines";

const webService = fileURLToPath(new URL("../../standins/web-service/server.mjs", import.meta.url));
export const modelApi = fileURLToPath(
  new URL("../../standins/model-api/server.mjs", import.meta.url),
);

export class ServiceProcess {
  readonly exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  readonly stdout: ChildLines;
  readonly stderr: ChildLines;
  #child: ChildProcessWithoutNullStreams;

  private constructor(args: string[], script: string) {
    this.#child = spawn(process.execPath, [script, ...args]);
    this.stdout = new ChildLines(this.#child.stdout);
    this.stderr = new ChildLines(this.#child.stderr);
    this.exited = once(this.#child, "exit").then(([code, signal]) => ({ code, signal }));
  }

  static run(args: string[], script = webService) {
    return new ServiceProcess(args, script);
  }

  // Starts on a port the system picks and yields the base URL it announced.
  static async start(args: string[] = [], script = webService) {
    const service = new ServiceProcess(["--port", "0", ...args], script);
    const at = await service.stdout.waitFor((line) => line.startsWith("listening "));
    return { service, baseUrl: service.stdout.lines[at]!.slice("listening ".length) };
  }

  async stop() {
    this.#child.kill("SIGKILL");
    await this.exited;
  }
}
