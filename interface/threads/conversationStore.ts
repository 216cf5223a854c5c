import { ignore } from "../lib/ignore";
import type { KvFile, KvFileStore } from "../lib/keyValueFile";
import { Listeners, type Listener } from "../lib/listeners";
import { SerialQueue } from "../lib/serialQueue";
import { cutText } from "../lib/text";
import type { CancelTimer, Timers } from "../lib/timers";
import type { ConversationRecord, ConversationSummary, StoredMessage } from "./storeTypes";

const FILE_NAME = "conversations.json";
const INDEX_KEY = "index";
const MAX_CONVERSATIONS = 100;
const MAX_MESSAGES = 200;
// Cuts count UTF-16 code units, and never split a character in two.
const TITLE_LENGTH = 80;
const PREVIEW_LENGTH = 100;
const FIRST_USER_MESSAGE_LENGTH = 500;
const SAVE_DELAY_MS = 500;

export interface ConversationStoreDeps {
  files: KvFileStore;
  timers: Timers;
  now: () => number;
  randomUUID: () => string;
}

const recordKey = (id: string): string => `conv:${id}`;

async function readIndex(file: KvFile): Promise<ConversationSummary[]> {
  const index = await file.get(INDEX_KEY);
  return Array.isArray(index) ? (index as ConversationSummary[]) : [];
}

/** Keeps the opening message and the newest ones after it. */
function keepWithinLimit(messages: StoredMessage[]): StoredMessage[] {
  if (messages.length <= MAX_MESSAGES) return messages;
  return [messages[0]!, ...messages.slice(-(MAX_MESSAGES - 1))];
}

function updateSummary(
  entry: ConversationSummary,
  record: ConversationRecord,
  appended: readonly StoredMessage[],
): void {
  entry.updatedAt = record.updatedAt;
  entry.messageCount = record.messages.length;
  const latestAnswer = appended.filter((message) => message.type === "assistant").at(-1);
  if (latestAnswer) entry.preview = cutText(latestAnswer.content, PREVIEW_LENGTH);
  if (!entry.firstUserMessage) {
    const firstUserMessage = record.messages.find((message) => message.type === "user");
    if (firstUserMessage) {
      entry.firstUserMessage = cutText(firstUserMessage.content, FIRST_USER_MESSAGE_LENGTH);
    }
  }
}

/**
 * The user's threads in "conversations.json": one record per thread under "conv:" + id
 * and the index of summaries, most recently updated first.
 */
export class ConversationStore {
  private file: KvFile | null = null;
  private published: readonly ConversationSummary[] = [];
  private cancelPendingSave: CancelTimer | null = null;
  // Callers don't await one operation before starting the next; each one's reads and
  // writes must finish before the next one reads, or appends and index updates get lost.
  private readonly queue = new SerialQueue();
  private readonly listeners = new Listeners();

  constructor(private readonly deps: ConversationStoreDeps) {}

  /** The last published index. */
  get recentConversations(): readonly ConversationSummary[] {
    return this.published;
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.add(listener);
  }

  /** Opens the file and publishes its index; without the file every operation is a no-op. */
  start(): Promise<void> {
    return this.queue.run(async () => {
      let file: KvFile;
      try {
        file = await this.deps.files.open(FILE_NAME);
      } catch {
        return;
      }
      this.file = file;
      try {
        this.publish(await readIndex(file));
      } catch {
        // The list stays empty until the next change publishes one.
      }
    });
  }

  /** Resolves once every operation begun before has reached the host, or failed. */
  written(): Promise<void> {
    return this.queue.run(async () => undefined);
  }

  /** Cancels a pending save. */
  dispose(): void {
    this.cancelPendingSave?.();
    this.cancelPendingSave = null;
  }

  refreshIndex(): Promise<void> {
    return this.whenOpen(undefined, async (file) => {
      this.publish(await readIndex(file));
    });
  }

  createConversation(title: string): Promise<ConversationRecord> {
    const file = this.file;
    if (!file) return Promise.reject(new Error("Store not initialized"));
    return this.queue.run(async () => {
      const now = this.deps.now();
      const record: ConversationRecord = {
        id: this.deps.randomUUID(),
        title: cutText(title, TITLE_LENGTH),
        createdAt: now,
        updatedAt: now,
        messages: [],
      };
      await file.set(recordKey(record.id), record);
      const index = await readIndex(file);
      index.unshift({
        id: record.id,
        title: record.title,
        createdAt: now,
        updatedAt: now,
        messageCount: 0,
        preview: "",
      });
      for (const evicted of index.splice(MAX_CONVERSATIONS)) {
        await file.delete(recordKey(evicted.id));
      }
      await this.commitChange(file, index);
      return record;
    });
  }

  loadConversation(id: string): Promise<ConversationRecord | null> {
    return this.whenOpen(
      null,
      async (file) => (await file.get(recordKey(id))) as ConversationRecord | null,
    );
  }

  appendMessages(id: string, messages: readonly StoredMessage[]): Promise<void> {
    if (messages.length === 0) return Promise.resolve();
    const appended = [...messages];
    return this.whenOpen(undefined, async (file) => {
      const record = (await file.get(recordKey(id))) as ConversationRecord | null;
      if (!record) return;
      record.messages = keepWithinLimit([...record.messages, ...appended]);
      record.updatedAt = this.deps.now();
      // Not awaited before the index is written: the host applies calls in the order they were
      // sent, so the index goes out while the host is still taking the thread.
      const recordStored = file.set(recordKey(id), record);
      recordStored.catch(ignore); // awaited with the index
      const index = await readIndex(file);
      const entry = index.find((summary) => summary.id === id);
      if (entry) {
        updateSummary(entry, record, appended);
        // Array.prototype.sort is stable: equal times keep their order.
        index.sort((a, b) => b.updatedAt - a.updatedAt);
      }
      await this.commitChange(file, index, [recordStored]);
    });
  }

  deleteConversation(id: string): Promise<void> {
    return this.whenOpen(undefined, async (file) => {
      await file.delete(recordKey(id));
      const index = await readIndex(file);
      await this.commitDeletion(
        file,
        index.filter((summary) => summary.id !== id),
      );
    });
  }

  deleteAllConversations(): Promise<void> {
    return this.whenOpen(undefined, async (file) => {
      for (const summary of await readIndex(file)) {
        await file.delete(recordKey(summary.id));
      }
      await this.commitDeletion(file, []);
    });
  }

  /** Queues `operation` behind the earlier ones; before the file is open it yields `closedResult`. */
  private whenOpen<T>(closedResult: T, operation: (file: KvFile) => Promise<T>): Promise<T> {
    const file = this.file;
    if (!file) return Promise.resolve(closedResult);
    return this.queue.run(() => operation(file));
  }

  // The change counts once the index and the writes still pending with it are stored.
  private async commitChange(
    file: KvFile,
    index: ConversationSummary[],
    pending: Promise<void>[] = [],
  ): Promise<void> {
    await Promise.all([...pending, file.set(INDEX_KEY, index)]);
    this.scheduleSave(file);
    this.publish(index);
  }

  // A deletion reaches the disk at once rather than after the next quiet spell.
  private async commitDeletion(file: KvFile, index: ConversationSummary[]): Promise<void> {
    await file.set(INDEX_KEY, index);
    await file.save();
    this.publish(index);
  }

  // A burst of changes reaches the disk once, SAVE_DELAY_MS after the last of them.
  private scheduleSave(file: KvFile): void {
    this.cancelPendingSave?.();
    this.cancelPendingSave = this.deps.timers.after(SAVE_DELAY_MS, () => {
      this.cancelPendingSave = null;
      // Queued so that the file is written between operations, never halfway through one.
      // A failed save is left for the next change to retry.
      this.queue.run(() => file.save()).catch(ignore);
    });
  }

  private publish(index: readonly ConversationSummary[]): void {
    this.published = [...index];
    this.listeners.notify();
  }
}
