// A session bus of its own whose keychain never answers, for holding the program on its
// loading screen: the stored token's lookup waits until the keychain ends.
import { spawn, type ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { ended, printed } from "./processes.js";
import { until } from "./x11.js";

const root = resolve(import.meta.dirname, "../../..");
const busConfig = resolve(root, "tests/session/dbus-session.conf");
const keychain = resolve(root, "tests/e2e/helpers/silent_keychain.py");

export class SilentKeychain {
  private constructor(
    /** The bus's address, for DBUS_SESSION_BUS_ADDRESS. */
    readonly busAddress: string,
    private readonly bus: ChildProcess,
    private readonly keychain: ChildProcess,
  ) {}

  static async start(): Promise<SilentKeychain> {
    const bus = spawn(
      "dbus-daemon",
      [`--config-file=${busConfig}`, "--nofork", "--print-address=1"],
      {
        stdio: ["ignore", "pipe", "inherit"],
      },
    );
    const busOutput = printed(bus);
    let owner: ChildProcess | undefined;
    try {
      const address = (
        await until(
          async () => busOutput(),
          (text) => text.includes("\n"),
          "the bus's address",
        )
      ).trim();
      owner = spawn("/usr/bin/python3", [keychain], {
        env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
        stdio: ["ignore", "pipe", "inherit"],
      });
      const ownerOutput = printed(owner);
      await until(
        async () => ownerOutput(),
        (text) => text.includes("ready"),
        "the silent keychain",
      );
      return new SilentKeychain(address, bus, owner);
    } catch (error) {
      owner?.kill("SIGTERM");
      bus.kill("SIGTERM");
      throw error;
    }
  }

  /** Ends the keychain: the bus answers the calls it held with an error. */
  async endKeychain(): Promise<void> {
    await ended(this.keychain);
  }

  async stop(): Promise<void> {
    await ended(this.keychain);
    await ended(this.bus);
  }
}
