// Where the user is: the screen on view, the thread it follows with the stored messages drawn
// for it, and the paths the home input bar is to attach; and the moves between screens.

import { isActiveStatus } from "../agent/runStatus";
import type { ThreadRecorder } from "../agent/threadRecorder";
import { ignore } from "../lib/ignore";
import type { StoredMessage } from "../threads/storeTypes";
import type { Screen } from "./appState";
import type { ModelContext } from "./modelContext";
import { displayedThreadId } from "./stateSelectors";

const homeScreen: Screen = Object.freeze({ screen: "home" });
const noMessages: readonly StoredMessage[] = Object.freeze([]);
const noPaths: readonly string[] = Object.freeze([]);

export class Navigation {
  screen: Screen = homeScreen;
  activeThreadId: string | null = null;
  history: readonly StoredMessage[] = noMessages;
  seedFiles: readonly string[] = noPaths;

  constructor(
    private readonly context: ModelContext,
    private readonly recorder: Pick<ThreadRecorder, "opened">,
  ) {}

  /** Opens a stored thread; a thread whose record is gone changes nothing. */
  async openThread(id: string): Promise<void> {
    const { deps } = this.context;
    const record = await deps.store.loadConversation(id).catch(() => null);
    if (!record || this.context.disposed()) return;
    this.showThread(id, record.messages);
    this.recorder.opened(id);
    this.context.changed();
  }

  /** Home; a thread whose run has ended is let go, one still running stays followed. */
  back(): void {
    const { agent, store } = this.context.deps;
    this.screen = homeScreen;
    this.history = noMessages;
    const active = this.activeThreadId;
    if (active !== null && !isActiveStatus(agent.getQueryState(active).status)) {
      agent.clearQuery(active);
      this.activeThreadId = null;
    }
    this.context.changed();
    store.refreshIndex().catch(ignore);
  }

  showAllThreads(): void {
    this.screen = { screen: "all-conversations" };
    this.context.changed();
  }

  showSettings(): void {
    this.screen = { screen: "settings" };
    this.context.changed();
  }

  /** The home input bar has attached the seed paths. */
  seedsConsumed(): void {
    if (this.seedFiles.length === 0) return;
    this.seedFiles = noPaths;
    this.context.changed();
  }

  /** The thread's screen, following it, with its stored messages. */
  showThread(id: string, messages: readonly StoredMessage[] = noMessages): void {
    this.activeThreadId = id;
    this.history = messages;
    this.screen = { screen: "conversation", conversationId: id };
  }

  /** Home, following no thread; `seedFiles` for its input bar to attach. */
  leaveForHome(seedFiles: readonly string[] = this.seedFiles): void {
    this.screen = homeScreen;
    this.history = noMessages;
    this.activeThreadId = null;
    this.seedFiles = seedFiles;
  }

  /** Signed out: home waits behind the welcome screen for the next sign-in. */
  resetScreen(): void {
    this.screen = homeScreen;
  }

  isOpen(id: string): boolean {
    return this.screen.screen === "conversation" && this.screen.conversationId === id;
  }

  displayedThreadId(): string | null {
    return displayedThreadId(this.screen, this.activeThreadId);
  }
}
