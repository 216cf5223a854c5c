// The desktop portal's global shortcuts on the test's session bus, as a Wayland desktop offers
// them (tests/e2e/helpers/global_shortcuts_portal.py).
import { spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { ended, printed } from "./processes.js";
import { until } from "./x11.js";

const portal = resolve(import.meta.dirname, "../helpers/global_shortcuts_portal.py");

export class ShortcutsPortal {
  private constructor(
    private readonly child: ChildProcess,
    private readonly output: () => string,
  ) {}

  static async start(): Promise<ShortcutsPortal> {
    const child = spawn("/usr/bin/python3", [portal], { stdio: ["pipe", "pipe", "inherit"] });
    const output = printed(child);
    try {
      await until(
        async () => output(),
        (text) => text.startsWith("ready\n"),
        "the portal",
      );
    } catch (error) {
      await ended(child);
      throw error;
    }
    return new ShortcutsPortal(child, output);
  }

  /** "ID TRIGGER" of each shortcut bound so far. */
  bound(): string[] {
    return this.output()
      .split("\n")
      .filter((line) => line.startsWith("bound "))
      .map((line) => line.slice("bound ".length));
  }

  /** Sends the shortcut's Activated signal to the session that bound it. */
  activate(id: string): void {
    this.child.stdin!.write(`activate ${id}\n`);
  }

  async stop(): Promise<void> {
    await ended(this.child);
  }
}
