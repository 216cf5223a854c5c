// The life of the agent sidecar process: started when the interface starts, dropped when it
// ends, started again by the next send after it died, and killed when the interface goes.

import { taggedLog } from "../lib/log";
import type { SidecarChannel } from "./sidecarChannel";

/** What the supervisor tells its owner of the process. */
export interface SidecarEvents {
  /** A parsed message from the running process; none arrive after tear-down. */
  message(channel: SidecarChannel, message: unknown): void;
  /** A new process runs and its messages arrive from now on. */
  started(channel: SidecarChannel): void;
  /** The running process ended: unexpectedly, unless the supervisor was torn down. */
  ended(unexpectedly: boolean): void;
}

const agentLog = taggedLog("useClaudeQuery");
const stderrLog = taggedLog("sidecar stderr");

export class SidecarSupervisor {
  private current: SidecarChannel | undefined;
  // Set when the process died under us: the next send starts a new one first.
  private died = false;
  private restarting: Promise<void> | undefined;
  private running = true;

  constructor(
    private readonly spawn: () => Promise<SidecarChannel>,
    private readonly events: SidecarEvents,
  ) {}

  /** The running process; none before the first start, after a failed one, or once it ended. */
  get channel(): SidecarChannel | undefined {
    return this.current;
  }

  /** True from the unexpected end of a process until another one runs. */
  get needsRestart(): boolean {
    return this.died;
  }

  /** Starts a process; a failure is logged, and the owner runs on without one. */
  async start(): Promise<void> {
    agentLog.log("Spawning sidecar...");
    let channel: SidecarChannel;
    try {
      channel = await this.spawn();
    } catch (failure) {
      agentLog.error("Failed to spawn sidecar:", failure);
      return;
    }
    agentLog.log("Sidecar spawned successfully");
    // Torn down while the spawn was under way: the process must not outlive us.
    if (!this.running) {
      channel.kill();
      return;
    }
    channel.onMessage((message) => {
      if (this.running) this.events.message(channel, message);
    });
    channel.onError((text) => stderrLog.error(text));
    channel.onClose(() => this.closed(channel));
    this.current = channel;
    this.died = false;
    agentLog.log("sidecarRef set, ready for queries");
    this.events.started(channel);
  }

  /** Starts a new process after the last one died; concurrent callers share the attempt. */
  async restart(): Promise<SidecarChannel | undefined> {
    this.restarting ??= this.start().finally(() => {
      this.restarting = undefined;
    });
    await this.restarting;
    return this.current;
  }

  /** Kills the process; nothing it still says arrives, and no other one starts. */
  tearDown(): void {
    this.running = false;
    this.current?.kill();
  }

  private closed(channel: SidecarChannel): void {
    if (channel !== this.current) return;
    this.current = undefined;
    if (this.running) this.died = true;
    this.events.ended(this.running);
  }
}
