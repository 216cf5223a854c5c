// Hands the thread store the messages of each run as they come, so that a thread's record holds
// what the agent said even when the window is closed while it works.

import { ignore } from "../lib/ignore";
import type { ConversationStore } from "../threads/conversationStore";
import type { StoredMessage } from "../threads/storeTypes";
import type { QueryController } from "./queryController";
import type { LiveMessage } from "./types";

function storedFrom(message: LiveMessage, timestamp: number): StoredMessage {
  return {
    id: message.id,
    type: message.type,
    content: message.content,
    ...(message.toolName !== undefined ? { toolName: message.toolName } : {}),
    timestamp,
  };
}

export interface ThreadRecorderDeps {
  agent: Pick<QueryController, "activeQueryIds" | "getQueryState">;
  store: Pick<ConversationStore, "appendMessages">;
  now: () => number;
}

export class ThreadRecorder {
  // How many of a thread's live messages of the current run the store was handed.
  private readonly recordedCounts = new Map<string, number>();

  constructor(private readonly deps: ThreadRecorderDeps) {}

  /** A thread opened: a run seen for the first time is recorded from its first message. */
  opened(id: string): void {
    if (!this.recordedCounts.has(id)) this.recordedCounts.set(id, 0);
  }

  /** A new run of the thread starts with no messages recorded. */
  runStarted(id: string): void {
    this.recordedCounts.set(id, 0);
  }

  /** Hands the store each run's messages it has not had, for the running threads and `active`. */
  record(active: string | null): void {
    for (const id of this.deps.agent.activeQueryIds) this.recordThread(id);
    if (active !== null) this.recordThread(active);
  }

  private recordThread(id: string): void {
    const messages = this.deps.agent.getQueryState(id).messages;
    const recorded = this.recordedCounts.get(id) ?? 0;
    // Counted before the append completes, so no change hands the same messages on twice.
    this.recordedCounts.set(id, messages.length);
    if (messages.length <= recorded) return;
    const timestamp = this.deps.now();
    const stored = messages.slice(recorded).map((message) => storedFrom(message, timestamp));
    this.deps.store.appendMessages(id, stored).catch(ignore);
  }
}
