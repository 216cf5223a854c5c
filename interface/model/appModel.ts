// The application model: which screen is on view, the navigation between screens, the requests
// that start and continue threads, and the window's Escape, focus, drag and screenshot rules.
// Runs reach the store through the thread recorder; the state is derived by the state selectors.
// The screens read its state and call its operations.

import { CommandWarmer } from "../agent/commandWarmer";
import { ThreadRecorder } from "../agent/threadRecorder";
import { requestPrompt } from "../agent/prompts";
import { isActiveStatus, isBusyStatus } from "../agent/runStatus";
import type { PermissionDecision } from "../agent/types";
import { ignore } from "../lib/ignore";
import { Listeners, type Listener } from "../lib/listeners";
import type { ConversationRecord, StoredMessage } from "../threads/storeTypes";
import type { AppState, Screen } from "./appState";
import type { HostEventSource, Unsubscribe } from "../host/ports";
import type { AppModelDeps } from "./modelPorts";
import { Announcer } from "./announcer";
import { AppStateBuilder, displayedThreadId, screenOnView } from "./stateSelectors";

// A drag over the window takes the focus from the file manager and gives it back; the window
// gaining focus that soon after one is no return of the user, so nothing is reset.
const DRAG_GRACE_MS = 1500;

const homeScreen: Screen = Object.freeze({ screen: "home" });
const noMessages: readonly StoredMessage[] = Object.freeze([]);
const noPaths: readonly string[] = Object.freeze([]);

export class AppModel {
  private screen: Screen = homeScreen;
  private pinned = false;
  private attachedFileCount = 0;
  private slashMenuHeight = 0;
  private seedFiles: readonly string[] = noPaths;
  private activeThreadId: string | null = null;
  private history: readonly StoredMessage[] = noMessages;
  private readonly truncationIndexes = new Map<string, number>();
  private lastDragTime = 0;

  private current: AppState;
  private sentHeight: number | null = null;
  // While a new thread is being created the index already grows; the window waits for the
  // thread's screen rather than growing a row on the way to it.
  private creatingThread = false;
  private lastToken: string | null = null;
  private readonly recorder: ThreadRecorder;
  private readonly commandWarmer: CommandWarmer;
  private readonly stateBuilder: AppStateBuilder;
  private readonly announcer = new Announcer();
  private readonly listeners = new Listeners();
  private readonly stops: Unsubscribe[] = [];
  private started = false;
  private disposed = false;

  constructor(private readonly deps: AppModelDeps) {
    this.recorder = new ThreadRecorder(deps);
    this.commandWarmer = new CommandWarmer(deps.agent);
    this.stateBuilder = new AppStateBuilder(deps.agent);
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
        this.recorder.record(this.activeThreadId);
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
    this.recorder.opened(id);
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
    this.recorder.runStarted(threadId);
    // A follow-up the agent has no session for carries the conversation stored before it.
    const remembered = followUp === null || agent.hasActiveSession(threadId);
    const earlier = remembered || record === null ? noMessages : record.messages.slice(0, -1);
    const { prompt, truncationIndex } = requestPrompt(text, files, earlier);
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

  /** Answers the approval card; the decision is said once the card has gone. */
  respondToPermission(
    threadId: string,
    permissionId: string,
    decision: PermissionDecision,
  ): Promise<void> {
    this.announcer.decided(threadId, permissionId, decision);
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
    this.recorder.record(this.activeThreadId);
    await this.deps.store.written();
    await this.deps.host.exitReady().catch(ignore);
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
    return displayedThreadId(this.screen, this.activeThreadId);
  }

  private update(): void {
    if (this.disposed) return;
    const previous = this.current;
    // Each screen's input bar starts empty and closed, and reports its own once shown.
    if (screenOnView(this.deps.account.state, this.screen) !== previous.onView) {
      this.attachedFileCount = 0;
      this.slashMenuHeight = 0;
    }
    const shownId = this.displayedThreadId();
    this.announcer.follow(
      shownId === null ? null : { id: shownId, query: this.deps.agent.getQueryState(shownId) },
      this.deps.account.state.waiting,
    );
    this.current = this.buildState(previous);
    this.commandWarmer.check(this.current.token, this.current.availableCommands.length);
    if (!this.creatingThread && this.current.windowHeight !== this.sentHeight) {
      this.sentHeight = this.current.windowHeight;
      this.deps.host.resizeWindow(this.current.windowHeight).catch(ignore);
    }
    if (this.current !== previous) this.listeners.notify();
  }

  private buildState(previous: AppState | null): AppState {
    return this.stateBuilder.build(
      {
        screen: this.screen,
        pinned: this.pinned,
        attachedFileCount: this.attachedFileCount,
        slashMenuHeight: this.slashMenuHeight,
        seedFiles: this.seedFiles,
        activeThreadId: this.activeThreadId,
        history: this.history,
        truncationIndexes: this.truncationIndexes,
        announcements: this.announcer.current,
      },
      this.deps.account.state,
      this.deps.store.recentConversations,
      previous,
    );
  }
}
