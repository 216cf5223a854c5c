// Starts the real kestul executable the way a WebDriver session does, and reaches into its
// page through that session.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http";
import { appWindowsNamed, geometry } from "./x11.js";
import { until } from "./until.js";

const run = promisify(execFile);
export const buildDir = resolve(import.meta.dirname, "../build");
/** The program with the stand-in sidecar, which plays scripted agent runs. */
export const executable = join(buildDir, "standin", "kestul");
/** The program as built, with the real sidecar driving the agent's program. */
export const agentExecutable = join(buildDir, "kestul");

export interface LaunchOptions {
  env?: Record<string, string>;
  // The XDG data home to run with; a fresh one when absent.
  dataHome?: string;
  // The program to start (the one with the stand-in sidecar when absent), and its arguments
  // after "--automation".
  executable?: string;
  args?: string[];
  // Where to write the program's exit status when it ends.
  exitStatusFile?: string;
}

export const appId = "dev.kestul.Kestul";

export type CallResult = { ok: true; value: unknown } | { ok: false; error: string };

async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => resolvePort(typeof address === "object" && address ? address.port : 0));
    });
  });
}

function withDeadline<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  return Promise.race([
    promise,
    new Promise<T>((_, reject) => setTimeout(() => reject(new Error(`${what} timed out`)), ms)),
  ]);
}

async function childrenOf(pid: number): Promise<number[]> {
  try {
    const { stdout } = await run("pgrep", ["-P", String(pid)]);
    return stdout.split("\n").filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

export function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export class Kestul {
  readonly output: string[] = [];

  private constructor(
    readonly driver: WebDriver,
    private readonly webdriver: ChildProcess,
    readonly pid: number,
    readonly dataHome: string,
    private readonly program: string,
  ) {}

  static async launch(options: LaunchOptions = {}): Promise<Kestul> {
    const port = await freePort();
    const dataHome = options.dataHome ?? mkdtempSync(join(tmpdir(), "kestul-data-"));
    const webdriver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, ...options.env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const output: string[] = [];
    const collect = (chunk: Buffer) => output.push(...chunk.toString("utf8").split("\n"));
    webdriver.stdout!.on("data", collect);
    webdriver.stderr!.on("data", collect);
    const server = `http://127.0.0.1:${port}`;
    await until(
      () => fetch(`${server}/status`).then((r) => r.ok),
      (ready) => ready,
      "WebKitWebDriver to listen",
    );
    const program = options.executable ?? executable;
    const args = ["--automation", ...(options.args ?? [])];
    // WebDriver sees only its own child's end: for the status, a shell between the two waits
    // for the program and writes it down.
    const browser = options.exitStatusFile
      ? {
          binary: "/bin/sh",
          args: [
            "-c",
            'file=$1; shift; "$0" "$@"; echo $? >"$file"',
            program,
            options.exitStatusFile,
            ...args,
          ],
        }
      : { binary: program, args };
    const capabilities = new Capabilities({ "webkitgtk:browserOptions": browser });
    const driver = WebDriver.createSession(new Executor(new HttpClient(server)), capabilities);
    await withDeadline(driver.getSession(), 20_000, "opening the WebDriver session");
    let [pid] = await childrenOf(webdriver.pid!);
    if (options.exitStatusFile && pid) [pid] = await childrenOf(pid);
    const app = new Kestul(driver, webdriver, pid ?? 0, dataHome, program);
    app.output.push(...output.splice(0));
    webdriver.stdout!.off("data", collect);
    webdriver.stderr!.off("data", collect);
    const keep = (chunk: Buffer) => app.output.push(...chunk.toString("utf8").split("\n"));
    webdriver.stdout!.on("data", keep);
    webdriver.stderr!.on("data", keep);
    return app;
  }

  // The application's data directory.
  get dataDir(): string {
    return join(this.dataHome, appId);
  }

  // The X window of the spotlight window.
  async window(): Promise<string> {
    const [id] = await until(
      () => appWindowsNamed("kestul"),
      (ids) => ids.length === 1,
      "the window",
    );
    return id!;
  }

  // Shows or hides the window as a user's launcher does, by starting the program again, and
  // waits until it is shown or hidden.
  async toggle(shown: boolean): Promise<void> {
    const window = await this.window();
    await run(this.program);
    await until(
      () => geometry(window),
      ({ viewable }) => viewable === shown,
      shown ? "the window to show" : "the window to hide",
    );
  }

  // Calls into the host the way the interface does, and reports the answer or rejection.
  async call(cmd: string, args: unknown = {}): Promise<CallResult> {
    return this.post(JSON.stringify({ cmd, args }));
  }

  // Sends one raw message over the bridge, well-formed or not.
  async post(message: unknown): Promise<CallResult> {
    return (await this.driver.executeAsyncScript(
      `const [message, done] = arguments;
       window.webkit.messageHandlers.bridge.postMessage(message).then(
         (text) => done({ ok: true, value: JSON.parse(text) }),
         (error) => done({ ok: false, error: error && error.message !== undefined ? error.message : String(error) }));`,
      message,
    )) as CallResult;
  }

  async close(): Promise<void> {
    try {
      await withDeadline(this.driver.quit(), 10_000, "closing the session");
    } catch {
      // the program is ended below either way
    }
    if (this.pid && alive(this.pid)) {
      await until(
        async () => alive(this.pid),
        (up) => !up,
        "kestul to exit",
        5_000,
      ).catch(() => process.kill(this.pid, "SIGKILL"));
    }
    this.webdriver.kill("SIGTERM");
  }
}
