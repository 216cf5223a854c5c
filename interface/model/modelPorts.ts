// What the application model needs of the agent, the thread store, the account and the window:
// the parts of each that the composition root hands it.

import type { AccountSession } from "../account/accountSession";
import type { QueryController } from "../agent/queryController";
import type { ConversationStore } from "../threads/conversationStore";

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
