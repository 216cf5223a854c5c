import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SidecarChannel } from "../../../interface/agent/sidecarChannel";
import { SidecarSupervisor } from "../../../interface/agent/sidecarSupervisor";
import { captureConsole } from "../fakes/fakeHost";
import { settle } from "../../lib/settle";

/** A channel whose process the test speaks for and ends. */
class FakeChannel implements SidecarChannel {
  killed = false;
  private readonly messageHandlers: ((message: unknown) => void)[] = [];
  private readonly closeHandlers: (() => void)[] = [];

  constructor(readonly pid: number) {}

  send(): Promise<void> {
    return Promise.resolve();
  }
  kill(): void {
    this.killed = true;
  }
  onMessage(handler: (message: unknown) => void): void {
    this.messageHandlers.push(handler);
  }
  onError(): void {}
  onClose(handler: () => void): void {
    this.closeHandlers.push(handler);
  }

  say(message: unknown): void {
    for (const handler of this.messageHandlers) handler(message);
  }
  end(): void {
    for (const handler of this.closeHandlers) handler();
  }
}

interface Spawner {
  channels: FakeChannel[];
  failures: number;
  // Spawns wait for this while set.
  hold: Promise<void> | undefined;
  spawn(): Promise<SidecarChannel>;
}

function spawner(): Spawner {
  const spawner: Spawner = {
    channels: [],
    failures: 0,
    hold: undefined,
    async spawn() {
      await spawner.hold;
      if (spawner.failures > 0) {
        spawner.failures -= 1;
        throw new Error("runtime missing");
      }
      const channel = new FakeChannel(100 + spawner.channels.length);
      spawner.channels.push(channel);
      return channel;
    },
  };
  return spawner;
}

/** A supervisor whose events are written down as short texts, the pid for a channel. */
function supervised(spawn: Spawner): { supervisor: SidecarSupervisor; events: string[] } {
  const events: string[] = [];
  const supervisor = new SidecarSupervisor(() => spawn.spawn(), {
    message: (channel, message) => events.push(`message ${channel.pid} ${String(message)}`),
    started: (channel) => events.push(`started ${channel.pid}`),
    ended: (unexpectedly) => events.push(unexpectedly ? "died" : "ended"),
  });
  return { supervisor, events };
}

beforeEach(() => {
  captureConsole();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("SidecarSupervisor", () => {
  it("replaces a process that died only when asked, and tells each step", async () => {
    const spawn = spawner();
    const { supervisor, events } = supervised(spawn);
    await supervisor.start();
    const [first] = spawn.channels;
    first!.say("hello");
    first!.end();
    expect(supervisor.channel).toBeUndefined();
    expect(supervisor.needsRestart).toBe(true);
    expect(spawn.channels).toHaveLength(1);

    expect(await supervisor.restart()).toBe(spawn.channels[1]);
    expect(supervisor.needsRestart).toBe(false);
    spawn.channels[1]!.say("again");
    expect(events).toEqual([
      "started 100",
      "message 100 hello",
      "died",
      "started 101",
      "message 101 again",
    ]);
  });

  it("starts one process for restarts asked for at once, and tries again after a failed one", async () => {
    const spawn = spawner();
    const { supervisor } = supervised(spawn);
    await supervisor.start();
    spawn.channels[0]!.end();

    spawn.failures = 1;
    expect(await Promise.all([supervisor.restart(), supervisor.restart()])).toEqual([
      undefined,
      undefined,
    ]);
    expect(supervisor.needsRestart).toBe(true);
    const [one, two] = await Promise.all([supervisor.restart(), supervisor.restart()]);
    expect(one).toBe(spawn.channels[1]);
    expect(two).toBe(one);
    expect(spawn.channels).toHaveLength(2);
  });

  it("after tear-down passes on nothing the process says and reports its end as expected", async () => {
    const spawn = spawner();
    const { supervisor, events } = supervised(spawn);
    await supervisor.start();
    const [channel] = spawn.channels;
    supervisor.tearDown();
    expect(channel!.killed).toBe(true);
    channel!.say("late");
    channel!.end();
    expect(events).toEqual(["started 100", "ended"]);
    expect(supervisor.needsRestart).toBe(false);
  });

  it("kills a process whose spawn ends after tear-down, and never reports it", async () => {
    const spawn = spawner();
    let release = () => {};
    spawn.hold = new Promise((resolve) => (release = resolve));
    const { supervisor, events } = supervised(spawn);
    const started = supervisor.start();
    supervisor.tearDown();
    release();
    await started;
    await settle("immediate");
    expect(spawn.channels[0]!.killed).toBe(true);
    expect(supervisor.channel).toBeUndefined();
    expect(events).toEqual([]);
  });
});
