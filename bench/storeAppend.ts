// Thread store at its fullest: with 100 threads of 199 messages stored, one message of about
// 1 KB is appended to a thread through the interface's conversation store, the real bridge
// and the host's store; then "conversations.json" is saved whole.
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appId, Kestul } from "../driver/kestul.js";
import { storedMessage, writeConversations } from "./lib/conversationFixture.js";
import { callInPage, injectIntoPage } from "./lib/pageBundle.js";
import { untilIdle } from "./lib/settle.js";
import { median, percentile } from "./lib/stats.js";
import { megabytes, milliseconds, printTable, verdict, wholeMilliseconds } from "./lib/table.js";
import type { AppendResult } from "./page/storeAppend.js";

const threads = 100;
const messagesPerThread = 199;
const saves = 5;
const repeats = 50;
const goalAppendMs = 5;
const goalSaveMs = 100;

export async function benchStoreAppend(): Promise<void> {
  const dataHome = mkdtempSync(join(tmpdir(), "bench-store-data-"));
  const dataDir = join(dataHome, appId);
  const threadIds = writeConversations(dataDir, threads, messagesPerThread);
  const app = await Kestul.launch({ dataHome });
  try {
    await untilIdle(app.pid);
    await app.driver.manage().setTimeouts({ script: 300_000 });
    await injectIntoPage(app, join(import.meta.dirname, "page", "storeAppend.ts"));
    const message = storedMessage(1, Date.now());
    const result = await callInPage<AppendResult>(
      app,
      "appendAndSave",
      threadIds,
      message,
      saves,
      repeats,
    );
    // Whole milliseconds: the median lies between this and one more.
    const appendFloor = percentile(result.appendWholeMs, 50);
    const repeatFloor = percentile(result.repeatWholeMs, 50);
    const save = median(result.saveMs);
    const size = statSync(join(dataDir, "conversations.json")).size;
    printTable(
      `Thread store: ${threads} threads of ${messagesPerThread} messages of about 1 KB, one more appended to each`,
      ["measure", "value", "goal", "result"],
      [
        [
          "append, first to each thread, median",
          wholeMilliseconds(appendFloor),
          `≤ ${goalAppendMs} ms`,
          verdict(appendFloor + 1 <= goalAppendMs),
        ],
        [
          `append, ${repeats} more to one thread, median`,
          wholeMilliseconds(repeatFloor),
          `≤ ${goalAppendMs} ms`,
          verdict(repeatFloor + 1 <= goalAppendMs),
        ],
        [
          `full save, median of ${saves}`,
          milliseconds(save, 0),
          `≤ ${goalSaveMs} ms`,
          verdict(save <= goalSaveMs),
        ],
        ["size of conversations.json", megabytes(size), "", ""],
      ],
    );
  } finally {
    await app.close();
    rmSync(dataHome, { recursive: true, force: true });
  }
}
