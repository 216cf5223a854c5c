// The application model: which screen is on view, the navigation between screens, the flows
// that tie the agent, the thread store and the account together, and the window's height,
// Escape, focus, drag and screenshot rules. The screens read its state and call its operations.

import { ignore } from "../lib/ignore";
import { isActiveStatus, isBusyStatus } from "../agent/runStatus";
import type { AccountSession } from "../account/accountSession";
import type { AppState, DisplayedThread, Screen, ScreenOnView } from "./appState";
import type { ConversationStore } from "../threads/conversationStore";
import { Listeners, type Listener } from "../lib/listeners";
import { buildAttachmentPrompt, buildHistoryPrompt, HISTORY_BUDGET } from "../agent/prompts";
import type { QueryController } from "../agent/queryController";
import type { ConversationRecord, ConversationSummary, StoredMessage } from "../threads/storeTypes";
import { type LiveMessage, type PermissionDecision } from "../agent/types";
import { windowHeight } from "./windowHeight";

export type AgentSession = Pick<
  QueryController,
  | "queries"
  | "getQueryState"
  | "activeQueryIds"
  | "hasActiveQuery"
  | "hasActiveSession"
  | "availableCommands"
  | "submitQuery"
  | "clearQuery"
  | "abort"
  | "respondToPermission"
  | "warmCommands"
  | "prewarm"
  | "subscribe"
>;

export type ThreadStore = Pick<
  ConversationStore,
  | "recentConversations"
  | "subscribe"
  | "createConversation"
  | "appendMessages"
  | "loadConversation"
  | "refreshIndex"
  | "deleteAllConversations"
  | "written"
>;

export type Account = Pick<
  AccountSession,
  "state" | "subscribe" | "beginSignIn" | "cancelSignIn" | "signOut" | "signOutEverywhere"
>;

export type Unsubscribe = () => void;

/** Adds a handler for one kind of host event; the host may confirm the listener later. */
export type HostEventSource<T> = (
  handler: (payload: T) => void,
) => Unsubscribe | Promise<Unsubscribe>;

/** Something dragged over the window; enter and drop carry the dragged paths. */
export interface DragDropEvent {
  type: "enter" | "over" | "drop" | "leave";
  paths?: string[];
}

export interface WindowHost {
  resizeWindow(height: number): Promise<void>;
  setPinned(pinned: boolean): Promise<void>;
  hideWindow(): Promise<void>;
  onWindowFocus: HostEventSource<{ focused: boolean }>;
  onScreenshotCaptured: HostEventSource<{ path: string }>;
  onDragDrop: HostEventSource<DragDropEvent>;
  /** On the way out: the host waits, for a while, for whatever the page holds. */
  onExitRequested: HostEventSource<null>;
  exitReady(): Promise<void>;
}

export interface AppModelDeps {
  agent: AgentSession;
  store: ThreadStore;
  account: Account;
  host: WindowHost;
  now: () => number;
}

// A drag over the window takes the focus from the file manager and gives it back; the window
// gaining focus that soon after one is no return of the user, so nothing is reset.
const DRAG_GRACE_MS = 1500;

const homeScreen: Screen = Object.freeze({ screen: "home" });
const noMessages: readonly StoredMessage[] = Object.freeze([]);
const noPaths: readonly string[] = Object.freeze([]);

/** `next`, or `previous` when every own member is the same value; lets readers compare by reference. */
function keepIfSame<T extends object>(previous: T | null, next: T): T {
  if (previous === null) return next;
  const keys = Object.keys(next) as (keyof T)[];
  const same =
    keys.length === Object.keys(previous).length &&
    keys.every((key) => previous[key] === next[key]);
  return same ? previous : next;
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

function storedFrom(message: LiveMessage, timestamp: number): StoredMessage {
  return {
    id: message.id,
    type: message.type,
    content: message.content,
    ...(message.toolName !== undefined ? { toolName: message.toolName } : {}),
    timestamp,
  };
}

export class AppModel {
  private screen: Screen = homeScreen;
  private pinned = false;
  private attachedFileCount = 0;
  private slashMenuHeight = 0;
  private seedFiles: readonly string[] = noPaths;
  private activeThreadId: string | null = null;
  private history: readonly StoredMessage[] = noMessages;
  private readonly truncationIndexes = new Map<string, number>();
  // How many of a thread's live messages of the current run the store was handed.
  private readonly persistedCounts = new Map<string, number>();
  private lastDragTime = 0;

  private current: AppState;
  private sentHeight: number | null = null;
  // While a new thread is being created the index already grows; the window waits for the
  // thread's screen rather than growing a row on the way to it.
  private creatingThread = false;
  private lastToken: string | null = null;
  // What the command list was last asked for with: fetched again only when either changes.
  private warmedFor: { token: string | null; commandCount: number } = {
    token: null,
    commandCount: 0,
  };
  // The live messages shown after the history, for the pair they were filtered from.
  private shownLive: {
    messages: readonly LiveMessage[];
    history: readonly StoredMessage[];
    shown: readonly LiveMessage[];
  } | null = null;
  private readonly listeners = new Listeners();
  private readonly stops: Unsubscribe[] = [];
  private started = false;
  private disposed = false;

  constructor(private readonly deps: AppModelDeps) {
    this.current = this.buildState(null);
    this.lastToken = this.current.token;
  }

  get state(): AppState {
    return this.current;
  }

  /** Calls `listener` after each change of `state`. */
  subscribe(listener: Listener): Unsubscribe {
    return this.listeners.add(listener);
  }

  /** Follows the agent, the store, the account and the host's window events; sends the first height. */
  start(): void {
    if (this.started) return;
    this.started = true;
    const { agent, store, account, host } = this.deps;
    this.stops.push(
      agent.subscribe(() => {
        this.persistLiveMessages();
        this.update();
      }),
      store.subscribe(() => this.update()),
      account.subscribe(() => this.accountChanged()),
    );
    this.listen(host.onWindowFocus, ({ focused }) => {
      if (focused) this.focusGained();
    });
    this.listen(host.onScreenshotCaptured, ({ path }) => this.screenshotCaptured(path));
    this.listen(host.onExitRequested, () => void this.handOver());
    this.listen(host.onDragDrop, () => {
      this.lastDragTime = this.deps.now();
    });
    this.update();
  }

  dispose(): void {
    this.disposed = true;
    for (const stop of this.stops.splice(0)) stop();
  }

  // ---- navigation ----

  /** Opens a stored thread; a thread whose record is gone changes nothing. */
  async openThread(id: string): Promise<void> {
    const record = await this.deps.store.loadConversation(id).catch(() => null);
    if (!record || this.disposed) return;
    this.activeThreadId = id;
    this.history = record.messages;
    this.screen = { screen: "conversation", conversationId: id };
    if (!this.persistedCounts.has(id)) this.persistedCounts.set(id, 0);
    this.update();
  }

  /** Home; a thread whose run has ended is let go, one still running stays followed. */
  back(): void {
    this.screen = homeScreen;
    this.history = noMessages;
    const active = this.activeThreadId;
    if (active !== null && !isActiveStatus(this.deps.agent.getQueryState(active).status)) {
      this.deps.agent.clearQuery(active);
      this.activeThreadId = null;
    }
    this.update();
    this.deps.store.refreshIndex().catch(ignore);
  }

  showAllThreads(): void {
    this.screen = { screen: "all-conversations" };
    this.update();
  }

  showSettings(): void {
    this.screen = { screen: "settings" };
    this.update();
  }

  togglePin(): void {
    this.pinned = !this.pinned;
    this.update();
    // The flag is the user's wish; a host that did not take it changes nothing here.
    this.deps.host.setPinned(this.pinned).catch(ignore);
  }

  // ---- the input bars ----

  /**
   * Sends a request: a new thread from any screen but the open thread's, else a follow-up
   * in it. A follow-up the agent has no session for carries the stored conversation.
   */
  async submit(text: string, files: readonly string[]): Promise<void> {
    const token = this.deps.account.state.token;
    if (!token) return;
    const { agent, store, now } = this.deps;
    const followUp = this.screen.screen === "conversation" ? this.activeThreadId : null;
    const threadId = followUp ?? (await this.startThread(text !== "" ? text : (files[0] ?? "")));
    if (threadId === null) return;
    const sentAt = now();
    try {
      await store.appendMessages(threadId, [
        {
          id: `user-${sentAt}`,
          type: "user",
          content: text,
          ...(files.length > 0 ? { files: [...files] } : {}),
          timestamp: sentAt,
        },
      ]);
    } catch {
      // The request is sent only once it is stored.
      return;
    }
    const record = await store.loadConversation(threadId).catch(() => null);
    if (this.disposed) return;
    // The user may have left the thread meanwhile; another one's history must not replace it.
    if (record && this.isOpen(threadId)) this.history = record.messages;
    this.persistedCounts.set(threadId, 0);
    let prompt = buildAttachmentPrompt(text, files);
    let truncationIndex = 0;
    if (
      followUp !== null &&
      !agent.hasActiveSession(threadId) &&
      record !== null &&
      record.messages.length > 1
    ) {
      const history = buildHistoryPrompt(record.messages.slice(0, -1), prompt, HISTORY_BUDGET);
      prompt = history.prompt;
      truncationIndex = history.truncated ? history.firstIncludedIndex : 0;
    }
    this.truncationIndexes.set(threadId, truncationIndex);
    this.update();
    // The controller logs its own failures; the user message is stored either way.
    agent.submitQuery(threadId, prompt, token).catch(ignore);
  }

  /** Creates a thread and opens it; null when the store could not create it. */
  private async startThread(title: string): Promise<string | null> {
    this.creatingThread = true;
    let record: ConversationRecord | null;
    try {
      record = await this.deps.store.createConversation(title);
    } catch {
      record = null;
    }
    this.creatingThread = false;
    if (record === null || this.disposed) {
      this.update();
      return null;
    }
    this.activeThreadId = record.id;
    this.history = noMessages;
    this.screen = { screen: "conversation", conversationId: record.id };
    this.update();
    return record.id;
  }

  /** The stop button of the open thread's input bar. */
  abortThread(): void {
    const id = this.displayedThreadId();
    if (id !== null) this.deps.agent.abort(id).catch(ignore);
  }

  /** The number of files the input bar on view holds now. */
  setAttachedFileCount(count: number): void {
    if (count === this.attachedFileCount) return;
    this.attachedFileCount = count;
    this.update();
  }

  /** The height of the slash menu of the input bar on view; 0 once it closes. */
  setSlashMenuHeight(height: number): void {
    if (height === this.slashMenuHeight) return;
    this.slashMenuHeight = height;
    this.update();
  }

  /** The home input bar has attached the seed paths. */
  seedsConsumed(): void {
    if (this.seedFiles.length === 0) return;
    this.seedFiles = noPaths;
    this.update();
  }

  // ---- keys ----

  /**
   * The window's Escape: stops the open thread's work, else goes back, else stops every run
   * and hides the window. Answers whether it acted, and so whether the key's default action
   * is to be suppressed; while an approval waits the card has the key.
   */
  escape(): boolean {
    const { agent, host } = this.deps;
    const id = this.displayedThreadId();
    const query = id !== null ? agent.getQueryState(id) : null;
    if (query?.pendingApproval) return false;
    if (this.screen.screen === "conversation" && id !== null && isBusyStatus(query!.status)) {
      agent.abort(id).catch(ignore);
    } else if (this.screen.screen !== "home") {
      this.back();
    } else {
      for (const active of agent.activeQueryIds) agent.abort(active).catch(ignore);
      host.hideWindow().catch(ignore);
    }
    return true;
  }

  // ---- the approval card, the account and the stored threads ----

  respondToPermission(
    threadId: string,
    permissionId: string,
    decision: PermissionDecision,
  ): Promise<void> {
    return this.deps.agent.respondToPermission(threadId, permissionId, decision);
  }

  beginSignIn(): Promise<void> {
    return this.deps.account.beginSignIn();
  }

  cancelSignIn(): void {
    this.deps.account.cancelSignIn();
  }

  signOut(): Promise<void> {
    return this.deps.account.signOut();
  }

  /** How many other sessions were revoked; 0 when the request failed. */
  signOutEverywhere(): Promise<number> {
    return this.deps.account.signOutEverywhere();
  }

  /** Rejects when the store could not delete them, so the settings can keep the confirmation. */
  deleteAllConversations(): Promise<void> {
    return this.deps.store.deleteAllConversations();
  }

  // ---- events ----

  private focusGained(): void {
    // The agent's session started ahead goes when unused for long; it starts again while the
    // user types.
    const token = this.deps.account.state.token;
    if (token !== null) this.deps.agent.prewarm(token).catch(ignore);
    this.deps.store.refreshIndex().catch(ignore);
    if (this.deps.now() - this.lastDragTime < DRAG_GRACE_MS) return;
    if (this.screen.screen === "conversation" || this.deps.agent.hasActiveQuery) return;
    // The former active thread's state stays: its row may still show how its run ended.
    this.screen = homeScreen;
    this.history = noMessages;
    this.activeThreadId = null;
    this.update();
  }

  private screenshotCaptured(path: string): void {
    // The thread on view is left running; its row in the recent list shows its status.
    this.screen = homeScreen;
    this.history = noMessages;
    this.activeThreadId = null;
    this.seedFiles = [path];
    this.update();
  }

  private accountChanged(): void {
    const token = this.deps.account.state.token;
    // Signed out from wherever: the welcome screen, and home behind it after the next sign-in.
    if (this.lastToken !== null && token === null) this.screen = homeScreen;
    this.lastToken = token;
    this.update();
  }

  /** On the way out: the messages the store has not had, and the store's writes under way, reach
   * the host before it is told that the page is ready. */
  private async handOver(): Promise<void> {
    this.persistLiveMessages();
    await this.deps.store.written();
    await this.deps.host.exitReady().catch(ignore);
  }

  /** Hands the store each run's messages it has not had, for the running threads and the active one. */
  private persistLiveMessages(): void {
    for (const id of this.deps.agent.activeQueryIds) this.persistThread(id);
    if (this.activeThreadId !== null) this.persistThread(this.activeThreadId);
  }

  private persistThread(id: string): void {
    const messages = this.deps.agent.getQueryState(id).messages;
    const persisted = this.persistedCounts.get(id) ?? 0;
    // Counted before the append completes, so no change hands the same messages on twice.
    this.persistedCounts.set(id, messages.length);
    if (messages.length <= persisted) return;
    const timestamp = this.deps.now();
    const stored = messages.slice(persisted).map((message) => storedFrom(message, timestamp));
    this.deps.store.appendMessages(id, stored).catch(ignore);
  }

  // A listener the host refuses leaves that rule without its event; nothing else depends on it.
  private listen<T>(source: HostEventSource<T>, handler: (payload: T) => void): void {
    const guarded = (payload: T): void => {
      if (!this.disposed) handler(payload);
    };
    new Promise<Unsubscribe>((resolve) => resolve(source(guarded))).then((stop) => {
      if (this.disposed) stop();
      else this.stops.push(stop);
    }, ignore);
  }

  // ---- state ----

  private isOpen(id: string): boolean {
    return this.screen.screen === "conversation" && this.screen.conversationId === id;
  }

  private displayedThreadId(): string | null {
    return this.screen.screen === "conversation" ? this.screen.conversationId : this.activeThreadId;
  }

  private update(): void {
    if (this.disposed) return;
    const previous = this.current;
    // Each screen's input bar starts empty and closed, and reports its own once shown.
    if (this.onView() !== previous.onView) {
      this.attachedFileCount = 0;
      this.slashMenuHeight = 0;
    }
    this.current = this.buildState(previous);
    this.warmCommands();
    if (!this.creatingThread && this.current.windowHeight !== this.sentHeight) {
      this.sentHeight = this.current.windowHeight;
      this.deps.host.resizeWindow(this.current.windowHeight).catch(ignore);
    }
    if (this.current !== previous) this.listeners.notify();
  }

  private onView(): ScreenOnView {
    const { loading, token } = this.deps.account.state;
    if (loading) return "loading";
    if (!token) return "welcome";
    return this.screen.screen;
  }

  private buildState(previous: AppState | null): AppState {
    const { agent, store, account } = this.deps;
    const { token, loading, waiting, unanswered } = account.state;
    const conversations = store.recentConversations;
    const activeQueryIds = agent.activeQueryIds;
    const displayedId = this.displayedThreadId();
    const next: AppState = {
      onView: this.onView(),
      screen: this.screen,
      token,
      loading,
      waitingForBrowser: waiting,
      signInUnanswered: unanswered,
      pinned: this.pinned,
      attachedFileCount: this.attachedFileCount,
      slashMenuHeight: this.slashMenuHeight,
      seedFiles: this.seedFiles,
      activeThreadId: this.activeThreadId,
      thread:
        displayedId === null
          ? null
          : this.displayedThread(displayedId, conversations, previous?.thread ?? null),
      history: this.history,
      conversations,
      queries: agent.queries,
      activeQueryIds:
        previous && sameItems(previous.activeQueryIds, activeQueryIds)
          ? previous.activeQueryIds
          : activeQueryIds,
      availableCommands: agent.availableCommands,
      windowHeight: windowHeight({
        loading,
        signedIn: token !== null,
        waitingForBrowser: waiting,
        signInUnanswered: unanswered,
        screen: this.screen.screen,
        threadCount: conversations.length,
        attachedFileCount: this.attachedFileCount,
        slashMenuHeight: this.slashMenuHeight,
      }),
    };
    return Object.freeze(keepIfSame(previous, next));
  }

  private displayedThread(
    id: string,
    conversations: readonly ConversationSummary[],
    previous: DisplayedThread | null,
  ): DisplayedThread {
    const query = this.deps.agent.getQueryState(id);
    const truncationIndex = this.truncationIndexes.get(id) ?? 0;
    const next: DisplayedThread = {
      id,
      title: conversations.find((entry) => entry.id === id)?.title ?? "thread",
      query,
      busy: isBusyStatus(query.status),
      liveMessages: this.liveMessagesAfterHistory(query.messages),
      truncationIndex: truncationIndex > 0 ? truncationIndex : null,
    };
    return Object.freeze(keepIfSame(previous, next));
  }

  // A thread opened while its run has messages finds the ones already stored in its history;
  // they are drawn there, once.
  private liveMessagesAfterHistory(messages: readonly LiveMessage[]): readonly LiveMessage[] {
    const cached = this.shownLive;
    if (cached && cached.messages === messages && cached.history === this.history) {
      return cached.shown;
    }
    const storedIds = new Set(this.history.map((message) => message.id));
    const unstored = messages.filter((message) => !storedIds.has(message.id));
    const shown = unstored.length === messages.length ? messages : unstored;
    this.shownLive = { messages, history: this.history, shown };
    return shown;
  }

  private warmCommands(): void {
    const token = this.current.token;
    const commandCount = this.current.availableCommands.length;
    if (token === this.warmedFor.token && commandCount === this.warmedFor.commandCount) return;
    this.warmedFor = { token, commandCount };
    if (token !== null && commandCount === 0) {
      this.deps.agent.warmCommands(token).catch(ignore);
    }
  }
}
