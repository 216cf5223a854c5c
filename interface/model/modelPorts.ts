// What the application model needs of the agent, the thread store, the account and the window:
// the parts of each that the composition root hands it.

import type { AccountSession } from "../account/accountSession";
import type { QueryController } from "../agent/queryController";
import type { WindowHost } from "../host/ports";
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

export interface AppModelDeps {
  agent: AgentSession;
  store: ThreadStore;
  account: Account;
  host: WindowHost;
  now: () => number;
}
