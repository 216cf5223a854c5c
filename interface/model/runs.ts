// Starting and continuing runs: a request from an input bar becomes a new thread or a follow-up
// in the open one, is stored, and is sent to the agent with what the agent no longer remembers.

import { requestPrompt } from "../agent/prompts";
import type { ThreadRecorder } from "../agent/threadRecorder";
import { ignore } from "../lib/ignore";
import type { ConversationRecord } from "../threads/storeTypes";
import type { ModelContext } from "./modelContext";
import type { Navigation } from "./navigation";

export class Runs {
  readonly truncationIndexes = new Map<string, number>();
  // While a new thread is being created the index already grows; the window waits for the
  // thread's screen rather than growing a row on the way to it.
  creatingThread = false;

  constructor(
    private readonly context: ModelContext,
    private readonly navigation: Navigation,
    private readonly recorder: ThreadRecorder,
  ) {}

  /**
   * Sends a request: a new thread from any screen but the open thread's, else a follow-up
   * in it. A follow-up the agent has no session for carries the stored conversation.
   */
  async submit(text: string, files: readonly string[]): Promise<void> {
    const { deps } = this.context;
    const token = deps.account.state.token;
    if (!token) return;
    const { agent, store, now } = deps;
    const navigation = this.navigation;
    const followUp = navigation.screen.screen === "conversation" ? navigation.activeThreadId : null;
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
    if (this.context.disposed()) return;
    // The user may have left the thread meanwhile; another one's history must not replace it.
    if (record && navigation.isOpen(threadId)) navigation.history = record.messages;
    this.recorder.runStarted(threadId);
    // A follow-up the agent has no session for carries the conversation stored before it.
    const remembered = followUp === null || agent.hasActiveSession(threadId);
    const earlier = remembered || record === null ? [] : record.messages.slice(0, -1);
    const { prompt, truncationIndex } = requestPrompt(text, files, earlier);
    this.truncationIndexes.set(threadId, truncationIndex);
    this.context.changed();
    // The controller logs its own failures; the user message is stored either way.
    agent.submitQuery(threadId, prompt, token).catch(ignore);
  }

  /** The stop button of the open thread's input bar. */
  abortThread(): void {
    const id = this.navigation.displayedThreadId();
    if (id !== null) this.context.deps.agent.abort(id).catch(ignore);
  }

  /** Creates a thread and opens it; null when the store could not create it. */
  private async startThread(title: string): Promise<string | null> {
    this.creatingThread = true;
    let record: ConversationRecord | null;
    try {
      record = await this.context.deps.store.createConversation(title);
    } catch {
      record = null;
    }
    this.creatingThread = false;
    if (record === null || this.context.disposed()) {
      this.context.changed();
      return null;
    }
    this.navigation.showThread(record.id);
    this.context.changed();
    return record.id;
  }
}
