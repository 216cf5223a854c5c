// The desktop's accessibility bus, which screen readers read: at-spi2-core's own bus and its
// registry started for a test and ended by pid, and what a program started with accessibility
// on shows there, read through libatspi by a small python3-gi reader.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { promisify } from "node:util";
import { BusPeer, ended } from "./busPeer.js";
import { ChildLines } from "./childLines.js";
import { until } from "./until.js";

const run = promisify(execFile);
const busConfig = "/usr/share/defaults/at-spi2/accessibility.conf";
const registry = "/usr/libexec/at-spi2-registryd";
const reader = resolve(import.meta.dirname, "../tests/e2e/helpers/atspi_reader.py");

/** One object of the tree as a screen reader learns of it. */
export interface Accessible {
  role: string;
  name: string;
  description: string;
  text: string;
  attributes: Record<string, string>;
  actions: string[];
  focusable: boolean;
  focused: boolean;
  showing: boolean;
  enabled: boolean;
  checked: boolean;
  read_only: boolean;
  busy: boolean;
}

export interface TreeNode extends Accessible {
  depth: number;
}

/** One event of the bus: a focus, a text inserted, a child added. */
export interface AccessibleEvent {
  type: string;
  detail1: number;
  source: Accessible;
  inserted?: string;
  child?: Accessible;
}

export class AccessibilityBus {
  private constructor(
    readonly address: string,
    private readonly daemon: ChildProcess,
    private readonly registryd: ChildProcess,
  ) {}

  /** Starts the bus and its registry, and waits until the registry answers there. */
  static async start(): Promise<AccessibilityBus> {
    const daemon = spawn(
      "dbus-daemon",
      [`--config-file=${busConfig}`, "--nofork", "--print-address=1"],
      { stdio: ["ignore", "pipe", "inherit"] },
    );
    const lines = new ChildLines(daemon.stdout!);
    const address = lines.lines[await lines.waitFor((line) => line.startsWith("unix:"))]!;
    const registryd = spawn(registry, [], {
      env: { ...process.env, AT_SPI_BUS_ADDRESS: address },
      stdio: "ignore",
    });
    const bus = new AccessibilityBus(address, daemon, registryd);
    try {
      await until(
        () => bus.registryAnswers(),
        (answers) => answers,
        "the accessibility registry",
      );
    } catch (error) {
      await bus.stop();
      throw error;
    }
    return bus;
  }

  /** The environment that puts a program on this bus with its accessibility on, which the test
   * desktop turns off for every other program. */
  get programEnv(): Record<string, string> {
    return { AT_SPI_BUS_ADDRESS: this.address, NO_AT_BRIDGE: "0", GTK_A11Y: "atspi" };
  }

  /** The tree of the application named `app`, in document order; empty while it has none. */
  async tree(app: string): Promise<TreeNode[]> {
    const { stdout } = await run("/usr/bin/python3", [reader, "tree", app], {
      env: { ...process.env, AT_SPI_BUS_ADDRESS: this.address },
      maxBuffer: 64 * 1024 * 1024,
    });
    return JSON.parse(stdout) as TreeNode[];
  }

  /** Starts recording the bus's events; stop the result when done. */
  async listen(): Promise<AccessibilityEvents> {
    return new AccessibilityEvents(
      await BusPeer.start("atspi_reader.py", undefined, ["events"], {
        AT_SPI_BUS_ADDRESS: this.address,
      }),
    );
  }

  async stop(): Promise<void> {
    await ended(this.registryd);
    await ended(this.daemon);
  }

  private async registryAnswers(): Promise<boolean> {
    const { stdout } = await run("dbus-send", [
      `--bus=${this.address}`,
      "--print-reply",
      "--dest=org.freedesktop.DBus",
      "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner",
      "string:org.a11y.atspi.Registry",
    ]).catch(() => ({ stdout: "" }));
    return stdout.includes("boolean true");
  }
}

export class AccessibilityEvents {
  constructor(private readonly peer: BusPeer) {}

  /** The events recorded so far, in order. */
  all(): AccessibleEvent[] {
    return this.peer
      .lines()
      .filter((line) => line.startsWith("{"))
      .map((line) => JSON.parse(line) as AccessibleEvent);
  }

  /** Waits until the events from `from` on hold one that `holds`; answers it. */
  async untilEvent(
    holds: (event: AccessibleEvent) => boolean,
    what: string,
    from = 0,
  ): Promise<AccessibleEvent> {
    const events = await until(
      async () => this.all().slice(from),
      (seen) => seen.some(holds),
      what,
    );
    return events.find(holds)!;
  }

  async stop(): Promise<void> {
    await this.peer.stop();
  }
}
