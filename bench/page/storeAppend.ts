// Runs in kestul's page: the interface's real conversation store on the host's key-value
// store appends one message to each stored thread in turn, each append timed on its own;
// then the file is saved whole a few times.
import { storeSave } from "../../interface/host/commands";
import { ConversationStore } from "../../interface/threads/conversationStore";
import { hostFiles } from "../../interface/host/files";
import type { StoredMessage } from "../../interface/threads/storeTypes";
import { systemTimers } from "../../interface/lib/timers";

export interface AppendResult {
  /** Whole milliseconds each append took, timed from a millisecond edge. */
  appendWholeMs: number[];
  /** The same, for further appends to one thread, as while a run's messages are stored. */
  repeatWholeMs: number[];
  /** Milliseconds each full save took. */
  saveMs: number[];
}

const fileName = "conversations.json";

// The page's clock shows whole milliseconds: starting on an edge makes the count exact.
function nextEdge(): number {
  const start = performance.now();
  let now: number;
  while ((now = performance.now()) === start);
  return now;
}

export async function appendAndSave(
  threadIds: string[],
  message: StoredMessage,
  saves: number,
  repeats: number,
): Promise<AppendResult> {
  const store = new ConversationStore({
    files: hostFiles,
    timers: systemTimers,
    now: Date.now,
    randomUUID: () => crypto.randomUUID(),
  });
  await store.start();
  const timedAppend = async (id: string, n: number): Promise<number> => {
    const start = nextEdge();
    await store.appendMessages(id, [{ ...message, id: `${message.id}-${id}-${n}` }]);
    return Math.round(performance.now() - start);
  };
  const appendWholeMs: number[] = [];
  for (const id of threadIds) appendWholeMs.push(await timedAppend(id, 0));
  const repeatWholeMs: number[] = [];
  for (let n = 1; n <= repeats; n++) repeatWholeMs.push(await timedAppend(threadIds[0]!, n));
  // The store's own delayed save would land among the timed ones.
  store.dispose();
  const saveMs: number[] = [];
  for (let i = 0; i < saves; i++) {
    const start = performance.now();
    await storeSave({ path: fileName });
    saveMs.push(performance.now() - start);
  }
  return { appendWholeMs, repeatWholeMs, saveMs };
}
