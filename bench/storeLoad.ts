// A full thread store opened for the first time: how long the load takes, and the longest the
// host's main loop stalled meanwhile (seen from the page as its slowest ping). Then the time of
// an append through the interface's conversation store to a thread of 200 answers of 200 KB.
import { mkdtempSync, renameSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appId, Kestul } from "../driver/kestul.js";
import { storedMessage, writeConversations } from "./lib/conversationFixture.js";
import { callInPage, injectIntoPage } from "./lib/pageBundle.js";
import { untilIdle } from "./lib/settle.js";
import { median, percentile } from "./lib/stats.js";
import { megabytes, milliseconds, printTable, verdict, wholeMilliseconds } from "./lib/table.js";
import type { LoadResult } from "./page/storeLoad.js";
import type { AppendResult } from "./page/storeAppend.js";

const goalStallMs = 50;
const loads = 5;
const largeMessageLength = 200 * 1024;

// Starts kestul on a data folder of its own, runs `measure`, and removes the folder.
async function withApp<T>(
  prepare: (dataDir: string) => void,
  measure: (app: Kestul) => Promise<T>,
): Promise<T> {
  const dataHome = mkdtempSync(join(tmpdir(), "bench-store-load-"));
  prepare(join(dataHome, appId));
  const app = await Kestul.launch({ dataHome });
  try {
    await untilIdle(app.pid);
    await app.driver.manage().setTimeouts({ script: 300_000 });
    return await measure(app);
  } finally {
    await app.close();
    rmSync(dataHome, { recursive: true, force: true });
  }
}

export async function benchStoreLoad(): Promise<void> {
  // A name the page's own thread store does not open at start, so each load is a first one.
  let size = 0;
  const results: LoadResult[] = [];
  for (let run = 0; run < loads; run++) {
    results.push(
      await withApp(
        (dataDir) => {
          writeConversations(dataDir, 100, 199);
          renameSync(join(dataDir, "conversations.json"), join(dataDir, "first-load.json"));
          size = statSync(join(dataDir, "first-load.json")).size;
        },
        async (app) => {
          await injectIntoPage(app, join(import.meta.dirname, "page", "storeLoad.ts"));
          return callInPage<LoadResult>(app, "loadWhilePinging", "first-load.json");
        },
      ),
    );
  }
  const stall = median(results.map((r) => r.longestPingMs));
  const worstStall = Math.max(...results.map((r) => r.longestPingMs));

  let threadSize = 0;
  let bigThread = "";
  const append = await withApp(
    (dataDir) => {
      const [id] = writeConversations(dataDir, 1, 199, largeMessageLength);
      threadSize = statSync(join(dataDir, "conversations.json")).size;
      bigThread = id!;
    },
    async (app) => {
      await injectIntoPage(app, join(import.meta.dirname, "page", "storeAppend.ts"));
      const message = storedMessage(1, Date.now(), largeMessageLength);
      return callInPage<AppendResult>(app, "appendAndSave", [bigThread], message, 1, 5);
    },
  );
  printTable(
    `Thread store, first load of a ${megabytes(size)} file (100 threads of 199 messages of about 1 KB), ${loads} starts`,
    ["measure", "value", "goal", "result"],
    [
      ["load, median", milliseconds(median(results.map((r) => r.loadMs)), 0), "", ""],
      [
        "longest main-loop stall during the load, median",
        milliseconds(stall),
        `≤ ${goalStallMs} ms`,
        verdict(stall <= goalStallMs),
      ],
      ["longest main-loop stall, worst start", milliseconds(worstStall), "", ""],
      ["pings answered during a load, median", String(median(results.map((r) => r.pings))), "", ""],
    ],
  );
  printTable(
    `Thread store: appending to a thread of 200 messages of 200 KB (${megabytes(threadSize)} file)`,
    ["measure", "value"],
    [
      ["first append", wholeMilliseconds(append.appendWholeMs[0]!)],
      ["5 more appends, median", wholeMilliseconds(percentile(append.repeatWholeMs, 50))],
      ["save", milliseconds(append.saveMs[0]!, 0)],
    ],
  );
}
