// The window's state derived from the model's own fields and what the agent, the store and the
// account hold: pure but for one cache, and handing back the previous objects where nothing
// changed, so that screens can compare by reference.

import type { RunStatus } from "../../protocol/sidecarLines";
import type { AccountState } from "../account/accountSession";
import { isBusyStatus } from "../agent/runStatus";
import type { LiveMessage, SlashCommand } from "../agent/types";
import type { ConversationSummary, StoredMessage } from "../threads/storeTypes";
import type { Announcement } from "./announcements";
import type { AppState, DisplayedThread, Screen, ScreenOnView } from "./appState";
import type { AgentSession } from "./modelPorts";
import { windowHeight } from "./windowHeight";

/** What the model itself keeps, as the state is built from it. */
export interface ModelFields {
  readonly screen: Screen;
  readonly pinned: boolean;
  readonly attachedFileCount: number;
  readonly slashMenuHeight: number;
  readonly seedFiles: readonly string[];
  readonly activeThreadId: string | null;
  readonly history: readonly StoredMessage[];
  /** Per thread, the index in its history of the first message the agent still saw. */
  readonly truncationIndexes: ReadonlyMap<string, number>;
  readonly announcements: readonly Announcement[];
}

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

/** The screen drawn: loading and welcome stand in front of the navigated one. */
export function screenOnView(account: AccountState, screen: Screen): ScreenOnView {
  if (account.loading) return "loading";
  if (!account.token) return "welcome";
  return screen.screen;
}

/** The open thread, or on other screens the active one. */
export function displayedThreadId(screen: Screen, activeThreadId: string | null): string | null {
  return screen.screen === "conversation" ? screen.conversationId : activeThreadId;
}

export class AppStateBuilder {
  // The live messages shown after the history, for the pair they were filtered from.
  private shownLive: {
    messages: readonly LiveMessage[];
    history: readonly StoredMessage[];
    shown: readonly LiveMessage[];
  } | null = null;

  constructor(
    private readonly agent: Pick<
      AgentSession,
      "queries" | "getQueryState" | "activeQueryIds" | "availableCommands"
    >,
  ) {}

  build(
    fields: ModelFields,
    account: AccountState,
    conversations: readonly ConversationSummary[],
    previous: AppState | null,
  ): AppState {
    const { token, loading, waiting, unanswered } = account;
    const activeQueryIds = this.agent.activeQueryIds;
    const displayedId = displayedThreadId(fields.screen, fields.activeThreadId);
    const next: AppState = {
      onView: screenOnView(account, fields.screen),
      screen: fields.screen,
      token,
      loading,
      waitingForBrowser: waiting,
      signInUnanswered: unanswered,
      pinned: fields.pinned,
      attachedFileCount: fields.attachedFileCount,
      slashMenuHeight: fields.slashMenuHeight,
      seedFiles: fields.seedFiles,
      activeThreadId: fields.activeThreadId,
      thread:
        displayedId === null
          ? null
          : this.displayedThread(displayedId, fields, conversations, previous?.thread ?? null),
      history: fields.history,
      conversations,
      queries: this.agent.queries,
      activeQueryIds:
        previous && sameItems(previous.activeQueryIds, activeQueryIds)
          ? previous.activeQueryIds
          : activeQueryIds,
      availableCommands: this.agent.availableCommands,
      windowHeight: windowHeight({
        loading,
        signedIn: token !== null,
        waitingForBrowser: waiting,
        signInUnanswered: unanswered,
        screen: fields.screen.screen,
        threadCount: conversations.length,
        attachedFileCount: fields.attachedFileCount,
        slashMenuHeight: fields.slashMenuHeight,
      }),
      announcements: fields.announcements,
    };
    return Object.freeze(keepIfSame(previous, next));
  }

  private displayedThread(
    id: string,
    fields: ModelFields,
    conversations: readonly ConversationSummary[],
    previous: DisplayedThread | null,
  ): DisplayedThread {
    const query = this.agent.getQueryState(id);
    const truncationIndex = fields.truncationIndexes.get(id) ?? 0;
    const next: DisplayedThread = {
      id,
      title: conversations.find((entry) => entry.id === id)?.title ?? "thread",
      query,
      busy: isBusyStatus(query.status),
      liveMessages: this.liveMessagesAfterHistory(query.messages, fields.history),
      truncationIndex: truncationIndex > 0 ? truncationIndex : null,
    };
    return Object.freeze(keepIfSame(previous, next));
  }

  // A thread opened while its run has messages finds the ones already stored in its history;
  // they are drawn there, once.
  private liveMessagesAfterHistory(
    messages: readonly LiveMessage[],
    history: readonly StoredMessage[],
  ): readonly LiveMessage[] {
    const cached = this.shownLive;
    if (cached && cached.messages === messages && cached.history === history) {
      return cached.shown;
    }
    const storedIds = new Set(history.map((message) => message.id));
    const unstored = messages.filter((message) => !storedIds.has(message.id));
    const shown = unstored.length === messages.length ? messages : unstored;
    this.shownLive = { messages, history, shown };
    return shown;
  }
}

/** A thread's status, "idle" when the agent holds nothing for it. */
export function queryStatusOf(state: AppState, id: string): RunStatus {
  return state.queries.get(id)?.status ?? "idle";
}

/** What the conversation screen draws: the displayed thread and the window's parts around it. */
export interface ConversationView {
  readonly thread: DisplayedThread;
  readonly history: readonly StoredMessage[];
  readonly pinned: boolean;
  readonly availableCommands: readonly SlashCommand[];
}

/** The conversation screen's view of the state; null while no thread is displayed. */
export function conversationView(state: AppState): ConversationView | null {
  const { thread, history, pinned, availableCommands } = state;
  return thread === null ? null : { thread, history, pinned, availableCommands };
}
