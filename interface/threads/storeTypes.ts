export type StoredMessageType = "user" | "assistant" | "tool_use" | "error";

export interface StoredMessage {
  /** "user-" + milliseconds for the user's own messages, the live message's id otherwise. */
  id: string;
  type: StoredMessageType;
  content: string;
  /** Absolute paths of attached files; user messages with attachments only. */
  files?: string[];
  /** tool_use messages only. */
  toolName?: string;
  timestamp: number;
}

export interface ConversationRecord {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  /** Oldest first. */
  messages: StoredMessage[];
}

export interface ConversationSummary {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messageCount: number;
  /** Latest stored assistant answer, cut; empty until there is one. */
  preview: string;
  /** Absent until an append finds a user message. */
  firstUserMessage?: string;
}
