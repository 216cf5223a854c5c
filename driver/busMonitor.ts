// What crosses the test's session bus, seen through dbus-monitor.
import { spawn, type ChildProcess } from "node:child_process";
import { ended } from "./busPeer.js";
import { until } from "./until.js";

export interface MethodCall {
  sender: string;
  member: string;
}

export class BusMonitor {
  private text = "";

  private constructor(private readonly child: ChildProcess) {
    child.stdout!.on("data", (chunk: Buffer) => (this.text += chunk.toString()));
  }

  /** Watches the messages that `rule` matches, from the moment this resolves. */
  static async start(rule: string): Promise<BusMonitor> {
    const child = spawn("dbus-monitor", ["--session", rule], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    const monitor = new BusMonitor(child);
    try {
      // The monitor's own name goes as it turns into a monitor.
      await until(
        async () => monitor.text,
        (text) => text.includes("member=NameLost"),
        "dbus-monitor to watch",
      );
    } catch (error) {
      await monitor.stop();
      throw error;
    }
    return monitor;
  }

  /** The method calls seen so far, in order. */
  calls(): MethodCall[] {
    return [...this.text.matchAll(/^method call .* sender=(\S+) .* member=(\S+)$/gm)].map(
      ([, sender, member]) => ({ sender: sender!, member: member! }),
    );
  }

  async stop(): Promise<void> {
    await ended(this.child);
  }
}
