// Stand-ins for the desktop's services on a session bus: small python3-gi programs under
// tests/e2e/helpers that print "ready" once they own their name and one line per event, and
// that may take commands on their standard input.
import { spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { until } from "./until.js";

const helpers = resolve(import.meta.dirname, "../tests/e2e/helpers");

export class BusPeer {
  private text = "";

  private constructor(private readonly child: ChildProcess) {
    child.stdout!.on("data", (chunk: Buffer) => (this.text += chunk.toString()));
  }

  /** Starts `script` of the helpers with `args` on the test's session bus, or the one
   * `busAddress` names, with `env` added to the test's environment. */
  static async start(
    script: string,
    busAddress?: string,
    args: readonly string[] = [],
    env: Record<string, string> = {},
  ): Promise<BusPeer> {
    // Debian's gi is in its own python3 only.
    const child = spawn("/usr/bin/python3", [resolve(helpers, script), ...args], {
      env: {
        ...process.env,
        ...(busAddress ? { DBUS_SESSION_BUS_ADDRESS: busAddress } : {}),
        ...env,
      },
      stdio: ["pipe", "pipe", "inherit"],
    });
    const peer = new BusPeer(child);
    try {
      await peer.untilLine((line) => line === "ready", `${script} to be ready`);
    } catch (error) {
      await peer.stop();
      throw error;
    }
    return peer;
  }

  /** Every whole line printed so far. */
  lines(): string[] {
    return this.text.split("\n").slice(0, -1);
  }

  /** Waits for a line that `holds`; answers it. */
  async untilLine(holds: (line: string) => boolean, what: string): Promise<string> {
    const lines = await until(
      async () => this.lines(),
      (lines) => lines.some(holds),
      what,
    );
    return lines.find(holds)!;
  }

  /** Gives the stand-in one line of its commands. */
  send(line: string): void {
    this.child.stdin!.write(`${line}\n`);
  }

  async stop(): Promise<void> {
    await ended(this.child);
  }
}

/** Ends a child process and waits until it has. */
export async function ended(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolveExit) => child.once("exit", resolveExit));
  child.kill("SIGTERM");
  await exited;
}
