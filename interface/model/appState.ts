// What the window shows, as one immutable value: the application model hands out a new
// object on every change and keeps the parts that did not change, so screens can compare
// any part by reference.

import type { LiveMessage, QueryState, SlashCommand } from "../agent/types";
import type { ConversationSummary, StoredMessage } from "../threads/storeTypes";
import type { Announcement } from "./announcements";

/** Where the user has navigated to. */
export type Screen =
  | { readonly screen: "home" }
  | { readonly screen: "conversation"; readonly conversationId: string }
  | { readonly screen: "all-conversations" }
  | { readonly screen: "settings" };

export type ScreenName = Screen["screen"];

/**
 * The screen actually drawn: while the token is being looked up, and while signed out, the
 * loading and welcome screens stand in front of the navigated one.
 */
export type ScreenOnView = "loading" | "welcome" | ScreenName;

/** The thread the screens follow: the open thread, or on other screens the active one. */
export interface DisplayedThread {
  readonly id: string;
  /** The title of its index entry; "thread" when the index has none. */
  readonly title: string;
  readonly query: QueryState;
  /** "thinking" or "tool_use": the agent works and sending is held back. */
  readonly busy: boolean;
  /** The run's messages that are not already among `AppState.history`, to draw after it. */
  readonly liveMessages: readonly LiveMessage[];
  /** Index in the history of the first message the agent still saw; null when nothing was left out. */
  readonly truncationIndex: number | null;
}

export interface AppState {
  readonly onView: ScreenOnView;
  readonly screen: Screen;
  readonly token: string | null;
  /** Until the stored token has been looked up. */
  readonly loading: boolean;
  /** While a browser sign-in is under way. */
  readonly waitingForBrowser: boolean;
  /** The last sign-in ended because the service did not answer. */
  readonly signInUnanswered: boolean;
  readonly pinned: boolean;
  /** The number of files the input bar on view last reported. */
  readonly attachedFileCount: number;
  /** The height of the open slash menu of the input bar on view; 0 while it is closed. */
  readonly slashMenuHeight: number;
  /** Paths the home input bar is to attach, then report with `seedsConsumed`. */
  readonly seedFiles: readonly string[];
  /** The thread the next reply continues, or whose run home still follows. */
  readonly activeThreadId: string | null;
  readonly thread: DisplayedThread | null;
  /** The stored messages of the open thread, oldest first; empty off the conversation screen. */
  readonly history: readonly StoredMessage[];
  /** The thread index, most recently updated first. */
  readonly conversations: readonly ConversationSummary[];
  /** The agent state of every thread it knows. */
  readonly queries: ReadonlyMap<string, QueryState>;
  /** Threads whose run is going ("thinking", "tool_use" or "awaiting_permission"). */
  readonly activeQueryIds: readonly string[];
  readonly availableCommands: readonly SlashCommand[];
  /** The window's height in logical pixels for what is on view; the model asks the host for it. */
  readonly windowHeight: number;
  /** The latest sentences for a screen reader, oldest first. */
  readonly announcements: readonly Announcement[];
}
