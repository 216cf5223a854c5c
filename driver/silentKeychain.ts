// A session bus of its own whose keychain never answers, for holding the program on its
// loading screen: the stored token's lookup waits until the keychain ends.
import { spawn } from "node:child_process";
import { resolve } from "node:path";
import { BusPeer, ended } from "./busPeer.js";
import { until } from "./until.js";

const busConfig = resolve(import.meta.dirname, "../tests/session/dbus-session.conf");

export class SilentKeychain {
  private constructor(
    /** The bus's address, for DBUS_SESSION_BUS_ADDRESS. */
    readonly busAddress: string,
    private readonly bus: ReturnType<typeof spawn>,
    private readonly keychain: BusPeer,
  ) {}

  static async start(): Promise<SilentKeychain> {
    const bus = spawn(
      "dbus-daemon",
      [`--config-file=${busConfig}`, "--nofork", "--print-address=1"],
      {
        stdio: ["ignore", "pipe", "inherit"],
      },
    );
    let busOutput = "";
    bus.stdout!.on("data", (chunk: Buffer) => (busOutput += chunk.toString()));
    try {
      const address = (
        await until(
          async () => busOutput,
          (text) => text.includes("\n"),
          "the bus's address",
        )
      ).trim();
      const keychain = await BusPeer.start("silent_keychain.py", address);
      return new SilentKeychain(address, bus, keychain);
    } catch (error) {
      await ended(bus);
      throw error;
    }
  }

  /** Ends the keychain: the bus answers the calls it held with an error. */
  async endKeychain(): Promise<void> {
    await this.keychain.stop();
  }

  async stop(): Promise<void> {
    await this.keychain.stop();
    await ended(this.bus);
  }
}
