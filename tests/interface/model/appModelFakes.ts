// Fakes for the application model: an agent whose states a test sets, an account, a window host
// whose events a test emits, and a real thread store over an in-memory file.

import type { AccountState } from "../../../interface/account/accountSession";
import { defaultQueryState } from "../../../interface/agent/queryStates";
import { isActiveStatus } from "../../../interface/agent/runStatus";
import {
  type LiveMessage,
  type PermissionDecision,
  type QueryState,
  type SlashCommand,
} from "../../../interface/agent/types";
import { Listeners, type Listener } from "../../../interface/lib/listeners";
import type { DragDropEvent } from "../../../interface/host/events";
import type { HostEventSource, WindowHost } from "../../../interface/host/ports";
import type { Account, AgentSession } from "../../../interface/model/modelPorts";
import { ConversationStore } from "../../../interface/threads/conversationStore";
import { FakeKvFile, FakeKvFileStore } from "../fakes/sessionFakes";
import { settle } from "../../lib/settle";

/** Lets every queued store operation and its file answers run. */
export async function flush(): Promise<void> {
  for (let turn = 0; turn < 60; turn++) await settle("immediate");
}

export class FakeClock {
  constructor(public time = 1_700_000_000_000) {}
  readonly now = (): number => this.time;
  advance(ms: number): void {
    this.time += ms;
  }
}

/** The controller's read side as plain data; its operations are recorded, never sent anywhere. */
export class FakeAgent implements AgentSession {
  queries: ReadonlyMap<string, QueryState> = new Map();
  availableCommands: readonly SlashCommand[] = [];
  readonly liveSessions = new Set<string>();
  readonly submitted: { id: string; prompt: string; token: string }[] = [];
  readonly aborted: string[] = [];
  readonly cleared: string[] = [];
  readonly warmed: string[] = [];
  readonly prewarmed: string[] = [];
  readonly responses: [string, string, PermissionDecision][] = [];
  private readonly listeners = new Listeners();

  getQueryState(id: string): QueryState {
    return this.queries.get(id) ?? defaultQueryState;
  }

  get activeQueryIds(): string[] {
    return [...this.queries].filter(([, state]) => isActiveStatus(state.status)).map(([id]) => id);
  }

  get hasActiveQuery(): boolean {
    return this.activeQueryIds.length > 0;
  }

  hasActiveSession(id: string): boolean {
    return this.liveSessions.has(id);
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.add(listener);
  }

  async submitQuery(id: string, prompt: string, token: string): Promise<void> {
    this.submitted.push({ id, prompt, token });
    this.liveSessions.add(id);
    this.replace(id, { status: "thinking", messages: [], pendingApproval: null });
  }

  async abort(id: string): Promise<void> {
    this.aborted.push(id);
  }

  clearQuery(id: string): void {
    this.cleared.push(id);
    this.liveSessions.delete(id);
    const next = new Map(this.queries);
    next.delete(id);
    this.queries = next;
    this.listeners.notify();
  }

  /** Without the agent's process an answer is not sent and the card stays. */
  running = true;

  async respondToPermission(
    id: string,
    permissionId: string,
    decision: PermissionDecision,
  ): Promise<void> {
    if (!this.running) return;
    this.responses.push([id, permissionId, decision]);
    if (this.getQueryState(id).pendingApproval?.permissionId === permissionId) {
      this.update(id, { pendingApproval: null });
    }
  }

  async warmCommands(token: string): Promise<void> {
    this.warmed.push(token);
  }

  async prewarm(token: string): Promise<void> {
    this.prewarmed.push(token);
  }

  // ---- what the sidecar would have done ----

  /** Changes the thread's state as one announced change. */
  update(id: string, change: Partial<QueryState>): void {
    this.replace(id, { ...this.getQueryState(id), ...change });
  }

  addMessages(id: string, ...messages: LiveMessage[]): void {
    const state = this.getQueryState(id);
    this.replace(id, { ...state, messages: [...state.messages, ...messages] });
  }

  setCommands(commands: SlashCommand[]): void {
    this.availableCommands = commands;
    this.listeners.notify();
  }

  private replace(id: string, state: QueryState): void {
    this.queries = new Map(this.queries).set(id, state);
    this.listeners.notify();
  }
}

export class FakeAccount implements Account {
  state: AccountState = { token: null, loading: true, waiting: false, unanswered: false };
  readonly calls: string[] = [];
  revokedCount = 2;
  private readonly listeners = new Listeners();

  subscribe(listener: Listener): () => void {
    return this.listeners.add(listener);
  }

  set(change: Partial<AccountState>): void {
    this.state = { ...this.state, ...change };
    this.listeners.notify();
  }

  async beginSignIn(): Promise<void> {
    this.calls.push("beginSignIn");
    this.set({ waiting: true });
  }

  cancelSignIn(): void {
    this.calls.push("cancelSignIn");
    this.set({ waiting: false });
  }

  async signOut(): Promise<void> {
    this.calls.push("signOut");
    this.set({ token: null });
  }

  async signOutEverywhere(): Promise<number> {
    this.calls.push("signOutEverywhere");
    return this.revokedCount;
  }
}

/** One kind of host event: handlers are added at once and confirmed on a later turn, as by the host. */
export class FakeEventSource<T> {
  private readonly handlers = new Set<(payload: T) => void>();

  readonly source: HostEventSource<T> = (handler) => {
    this.handlers.add(handler);
    return Promise.resolve(() => {
      this.handlers.delete(handler);
    });
  };

  get listening(): number {
    return this.handlers.size;
  }

  emit(payload: T): void {
    for (const handler of [...this.handlers]) handler(payload);
  }
}

export class FakeWindowHost implements WindowHost {
  readonly heights: number[] = [];
  readonly pinned: boolean[] = [];
  hides = 0;
  /** Every command rejects, as a host without the command would. */
  failing = false;
  readonly focus = new FakeEventSource<{ focused: boolean }>();
  readonly screenshot = new FakeEventSource<{ path: string; appName: string | null }>();
  readonly drag = new FakeEventSource<DragDropEvent>();
  readonly exit = new FakeEventSource<null>();
  readonly onWindowFocus = this.focus.source;
  readonly onScreenshotCaptured = this.screenshot.source;
  readonly onDragDrop = this.drag.source;
  readonly onExitRequested = this.exit.source;
  /** Called when the page says it is ready to end. */
  onReady = (): void => {};

  async resizeWindow(height: number): Promise<void> {
    this.heights.push(height);
    this.answer();
  }

  async setPinned(pinned: boolean): Promise<void> {
    this.pinned.push(pinned);
    this.answer();
  }

  async hideWindow(): Promise<void> {
    this.hides += 1;
    this.answer();
  }

  async exitReady(): Promise<void> {
    this.onReady();
    this.answer();
  }

  private answer(): void {
    if (this.failing) throw new Error("command failed");
  }
}

const neverTimers = { after: () => () => {}, every: () => () => {} };

/** A thread store over `file`, started; ids "thread-1", "thread-2", … in creation order. */
export async function startedStore(
  file: FakeKvFile,
  clock: FakeClock,
  unexpected: string[],
): Promise<ConversationStore> {
  let created = 0;
  const store = new ConversationStore({
    files: new FakeKvFileStore({ "conversations.json": file }, unexpected),
    timers: neverTimers,
    now: clock.now,
    randomUUID: () => `thread-${++created}`,
  });
  await store.start();
  return store;
}
