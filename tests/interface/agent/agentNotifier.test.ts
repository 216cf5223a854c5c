import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AgentNotifier, type AgentQueries } from "../../../interface/agent/agentNotifier";
import type { QueryState } from "../../../interface/agent/types";
import type { NotificationHost, NotificationPermission } from "../../../interface/host/ports";
import { Listeners } from "../../../interface/lib/listeners";
import type { RunStatus } from "../../../protocol/sidecarLines";
import { captureConsole } from "../fakes/fakeHost";
import { settle } from "../../lib/settle";

const approval = "approval needed — tap to review";

/** The controller's side: a map of thread states whose every status change it tells. */
class FakeAgent implements AgentQueries {
  queries: ReadonlyMap<string, QueryState> = new Map();
  private readonly listeners = new Listeners();

  watchStatuses(listener: () => void): () => void {
    return this.listeners.add(listener);
  }

  /** Sets every thread's status at once; threads left out are cleared. */
  show(statuses: Record<string, RunStatus>): void {
    this.queries = new Map(
      Object.entries(statuses).map(([id, status]) => [
        id,
        { status, messages: [], pendingApproval: null },
      ]),
    );
    this.listeners.notify();
  }
}

/**
 * The desktop's notifications: answers only what a test scripted and records every call as
 * "operation" or "notify title: body"; an unscripted call is recorded as unexpected.
 */
class FakeNotifications implements NotificationHost {
  readonly calls: string[] = [];
  readonly unexpected: string[] = [];
  state: NotificationPermission | Error = "granted";
  granted: boolean | undefined;
  readonly requests: (NotificationPermission | Error)[] = [];

  async permissionState(): Promise<NotificationPermission> {
    this.calls.push("permissionState");
    if (this.state instanceof Error) throw this.state;
    return this.state;
  }

  async isPermissionGranted(): Promise<boolean> {
    this.calls.push("isPermissionGranted");
    if (this.granted === undefined) this.unexpected.push("isPermissionGranted");
    return this.granted ?? false;
  }

  async requestPermission(): Promise<NotificationPermission> {
    this.calls.push("requestPermission");
    const answer = this.requests.shift();
    if (answer === undefined) {
      this.unexpected.push("requestPermission");
      return "denied";
    }
    if (answer instanceof Error) throw answer;
    return answer;
  }

  async notify(title: string, body: string): Promise<void> {
    this.calls.push(`notify ${title}: ${body}`);
  }

  get shown(): string[] {
    return this.calls.filter((call) => call.startsWith("notify "));
  }
}

let agent: FakeAgent;
let desktop: FakeNotifications;
let notifier: AgentNotifier;
let output: ReturnType<typeof captureConsole>;

beforeEach(() => {
  output = captureConsole();
  agent = new FakeAgent();
  desktop = new FakeNotifications();
  notifier = new AgentNotifier(agent, desktop);
});

afterEach(() => {
  notifier.dispose();
  expect(desktop.unexpected).toEqual([]);
  vi.restoreAllMocks();
});

async function started(): Promise<void> {
  await notifier.start();
  await settle();
}

/** Plays the steps, each a look at every thread's status, and settles after each. */
async function play(steps: Record<string, RunStatus>[]): Promise<void> {
  for (const step of steps) {
    agent.show(step);
    await settle();
  }
}

describe("due transitions", () => {
  it.each<[string, Record<string, RunStatus>[], string[]]>([
    ["a run to its end", [{ a: "thinking" }, { a: "tool_use" }, { a: "done" }], ["done"]],
    [
      "an approval, then the run's end",
      [{ a: "thinking" }, { a: "awaiting_permission" }, { a: "tool_use" }, { a: "done" }],
      [approval, "done"],
    ],
    [
      "a denial, with no working status after the approval",
      [{ a: "thinking" }, { a: "awaiting_permission" }, { a: "done" }],
      [approval],
    ],
    ["a thread first seen waiting", [{ a: "awaiting_permission" }], [approval]],
    ["a thread first seen done", [{ a: "done" }], []],
    ["a thread first seen working, then done", [{ a: "tool_use" }, { a: "done" }], ["done"]],
    ["two dones in a row", [{ a: "thinking" }, { a: "done" }, { a: "done" }], ["done"]],
    ["a run ended as idle", [{ a: "thinking" }, { a: "idle" }], []],
    [
      "a second run of the same thread",
      [{ a: "thinking" }, { a: "done" }, { a: "thinking" }, { a: "done" }],
      ["done", "done"],
    ],
    [
      "a waiting thread cleared and seen waiting again",
      [{ a: "awaiting_permission" }, {}, { a: "awaiting_permission" }],
      [approval, approval],
    ],
    [
      "a waiting thread seen waiting again without a clear",
      [{ a: "awaiting_permission" }, { a: "awaiting_permission" }],
      [approval],
    ],
    [
      "two threads, in the map's order",
      [
        { a: "thinking", b: "thinking" },
        { a: "done", b: "awaiting_permission" },
      ],
      ["done", approval],
    ],
  ])("%s", async (_, steps, bodies) => {
    await started();
    await play(steps);
    expect(desktop.shown).toEqual(bodies.map((body) => `notify kestul: ${body}`));
  });
});

describe("permission", () => {
  const deniedWarning =
    "[useNotifications] notification permission not granted — no notification server answers on the session bus; agent alerts will be silent";

  it("asks nobody when the state is decided and granted", async () => {
    await started();
    expect(desktop.calls).toEqual(["permissionState"]);
    expect(output.lines("warn")).toEqual([]);
  });

  it("asks the host while the state is undecided", async () => {
    desktop.state = "default";
    desktop.granted = true;
    await started();
    await play([{ a: "awaiting_permission" }]);
    expect(desktop.calls).toEqual([
      "permissionState",
      "isPermissionGranted",
      `notify kestul: ${approval}`,
    ]);
  });

  it("requests it when not granted, and shows once it is", async () => {
    desktop.state = "default";
    desktop.granted = false;
    desktop.requests.push("granted");
    await started();
    await play([{ a: "awaiting_permission" }]);
    expect(desktop.calls).toEqual([
      "permissionState",
      "isPermissionGranted",
      "requestPermission",
      `notify kestul: ${approval}`,
    ]);
    expect(output.lines("warn")).toEqual([]);
  });

  it("refused at start, warns once and asks once more at the first due thread only", async () => {
    desktop.state = "denied";
    desktop.requests.push("denied", "denied");
    await started();
    await play([{ a: "awaiting_permission" }, { a: "tool_use" }, { a: "done" }]);
    await play([{ b: "awaiting_permission" }]);
    expect(desktop.calls).toEqual(["permissionState", "requestPermission", "requestPermission"]);
    expect(output.lines("warn")).toEqual([deniedWarning]);
  });

  it("refused at start and granted when asked again, shows from then on", async () => {
    desktop.state = "denied";
    desktop.requests.push("denied", "granted");
    await started();
    await play([{ a: "thinking" }, { a: "done" }, { a: "thinking" }, { a: "done" }]);
    expect(desktop.shown).toEqual(["notify kestul: done", "notify kestul: done"]);
    expect(desktop.calls.filter((call) => call === "requestPermission")).toHaveLength(2);
  });

  it("logs a failed start and stays silent until asked again", async () => {
    desktop.state = new Error("no bridge");
    desktop.requests.push(new Error("still no bridge"));
    await started();
    await play([{ a: "thinking" }, { a: "done" }, { b: "awaiting_permission" }]);
    expect(desktop.shown).toEqual([]);
    expect(output.lines("warn")).toEqual([
      "[useNotifications] permission init failed: no bridge",
      "[useNotifications] permission re-request failed: still no bridge",
    ]);
  });

  it("keeps nothing and warns nothing when torn down while asking", async () => {
    desktop.state = "denied";
    desktop.requests.push("denied");
    const starting = notifier.start();
    notifier.dispose();
    await starting;
    await play([{ a: "awaiting_permission" }]);
    expect(desktop.calls).toEqual(["permissionState", "requestPermission"]);
    expect(output.lines("warn")).toEqual([]);
  });

  it("looks at threads while it still asks", async () => {
    desktop.state = "default";
    let answer: (granted: boolean) => void = () => {};
    desktop.isPermissionGranted = () =>
      new Promise((resolve) => {
        desktop.calls.push("isPermissionGranted");
        answer = resolve;
      });
    desktop.requests.push("granted");
    const starting = notifier.start();
    await settle();
    await play([{ a: "awaiting_permission" }]);
    answer(true);
    await starting;
    expect(desktop.calls).toEqual([
      "permissionState",
      "isPermissionGranted",
      "requestPermission",
      `notify kestul: ${approval}`,
    ]);
  });
});
