// A notification server stand-in on the test's session bus, which records what it is asked
// to show.
import { BusPeer } from "./busPeer.js";
import { until } from "./until.js";

export interface Shown {
  app: string;
  title: string;
  body: string;
}

export class NotificationServer {
  private constructor(private readonly peer: BusPeer) {}

  static async start(): Promise<NotificationServer> {
    return new NotificationServer(await BusPeer.start("notification_server.py"));
  }

  /** The notifications asked for so far, in order. */
  shown(): Shown[] {
    return this.peer
      .lines()
      .filter((line) => line.startsWith("{"))
      .map((line) => JSON.parse(line) as Shown);
  }

  /** Waits until `count` notifications were asked for; answers them all. */
  untilShown(count: number): Promise<Shown[]> {
    return until(
      async () => this.shown(),
      (shown) => shown.length >= count,
      `notification ${count}`,
      15_000,
    );
  }

  async stop(): Promise<void> {
    await this.peer.stop();
  }
}
