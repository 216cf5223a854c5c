// The application model: composes where the user is (navigation), the runs the input bars start
// and continue (runs), and the window's Escape, pin, focus, drag and screenshot rules (window
// rules), and passes the account's operations through. Runs reach the store through the thread
// recorder; the state is derived by the state selectors. The screens read its state and call its
// operations.

import { CommandWarmer } from "../agent/commandWarmer";
import { ThreadRecorder } from "../agent/threadRecorder";
import type { PermissionDecision } from "../agent/types";
import type { Unsubscribe } from "../host/ports";
import { ignore } from "../lib/ignore";
import { Listeners, type Listener } from "../lib/listeners";
import { Announcer } from "./announcer";
import type { AppState } from "./appState";
import type { ModelContext } from "./modelContext";
import type { AppModelDeps } from "./modelPorts";
import { Navigation } from "./navigation";
import { Runs } from "./runs";
import { AppStateBuilder, screenOnView } from "./stateSelectors";
import { WindowRules } from "./windowRules";

export class AppModel {
  private attachedFileCount = 0;
  private slashMenuHeight = 0;

  private current: AppState;
  private sentHeight: number | null = null;
  private lastToken: string | null = null;
  private readonly recorder: ThreadRecorder;
  private readonly navigation: Navigation;
  private readonly runs: Runs;
  private readonly window: WindowRules;
  private readonly commandWarmer: CommandWarmer;
  private readonly stateBuilder: AppStateBuilder;
  private readonly announcer = new Announcer();
  private readonly listeners = new Listeners();
  private readonly stops: Unsubscribe[] = [];
  private started = false;
  private disposed = false;

  constructor(private readonly deps: AppModelDeps) {
    const context: ModelContext = {
      deps,
      changed: () => this.update(),
      disposed: () => this.disposed,
    };
    this.recorder = new ThreadRecorder(deps);
    this.navigation = new Navigation(context, this.recorder);
    this.runs = new Runs(context, this.navigation, this.recorder);
    this.window = new WindowRules(context, this.navigation, this.recorder);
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
    const { agent, store, account } = this.deps;
    this.stops.push(
      agent.subscribe(() => {
        this.recorder.record(this.navigation.activeThreadId);
        this.update();
      }),
      store.subscribe(() => this.update()),
      account.subscribe(() => this.accountChanged()),
    );
    this.window.start();
    this.update();
  }

  dispose(): void {
    this.disposed = true;
    for (const stop of this.stops.splice(0)) stop();
    this.window.dispose();
  }

  // ---- navigation ----

  /** Opens a stored thread; a thread whose record is gone changes nothing. */
  openThread(id: string): Promise<void> {
    return this.navigation.openThread(id);
  }

  /** Home; a thread whose run has ended is let go, one still running stays followed. */
  back(): void {
    this.navigation.back();
  }

  showAllThreads(): void {
    this.navigation.showAllThreads();
  }

  showSettings(): void {
    this.navigation.showSettings();
  }

  // ---- the input bars ----

  /** A new thread from any screen but the open thread's, else a follow-up in it. */
  submit(text: string, files: readonly string[]): Promise<void> {
    return this.runs.submit(text, files);
  }

  /** The stop button of the open thread's input bar. */
  abortThread(): void {
    this.runs.abortThread();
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
    this.navigation.seedsConsumed();
  }

  // ---- the window ----

  /** Answers whether Escape acted, and so whether the key's default action is suppressed. */
  escape(): boolean {
    return this.window.escape();
  }

  togglePin(): void {
    this.window.togglePin();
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

  // ---- state ----

  private accountChanged(): void {
    const token = this.deps.account.state.token;
    // Signed out from wherever: the welcome screen, and home behind it after the next sign-in.
    if (this.lastToken !== null && token === null) this.navigation.resetScreen();
    this.lastToken = token;
    this.update();
  }

  private update(): void {
    if (this.disposed) return;
    const previous = this.current;
    const { screen } = this.navigation;
    // Each screen's input bar starts empty and closed, and reports its own once shown.
    if (screenOnView(this.deps.account.state, screen) !== previous.onView) {
      this.attachedFileCount = 0;
      this.slashMenuHeight = 0;
    }
    const shownId = this.navigation.displayedThreadId();
    this.announcer.follow(
      shownId === null ? null : { id: shownId, query: this.deps.agent.getQueryState(shownId) },
      this.deps.account.state.waiting,
    );
    this.current = this.buildState(previous);
    this.commandWarmer.check(this.current.token, this.current.availableCommands.length);
    if (!this.runs.creatingThread && this.current.windowHeight !== this.sentHeight) {
      this.sentHeight = this.current.windowHeight;
      this.deps.host.resizeWindow(this.current.windowHeight).catch(ignore);
    }
    if (this.current !== previous) this.listeners.notify();
  }

  private buildState(previous: AppState | null): AppState {
    const navigation = this.navigation;
    return this.stateBuilder.build(
      {
        screen: navigation.screen,
        pinned: this.window.pinned,
        attachedFileCount: this.attachedFileCount,
        slashMenuHeight: this.slashMenuHeight,
        seedFiles: navigation.seedFiles,
        activeThreadId: navigation.activeThreadId,
        history: navigation.history,
        truncationIndexes: this.runs.truncationIndexes,
        announcements: this.announcer.current,
      },
      this.deps.account.state,
      this.deps.store.recentConversations,
      previous,
    );
  }
}
