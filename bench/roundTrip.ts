// Command round trip from the page, timed there from postMessage to the settled answer.
//
// The page's clock (performance.now) shows whole milliseconds only, so one call cannot be
// timed finer than that. The mean comes from calls made back to back (total time / calls),
// the median of several such rounds so that a burst of load elsewhere does not decide it.
// For the tail each call starts right on a millisecond edge, which makes the whole
// milliseconds it took exact; p99 is given as the millisecond bracket it falls in.
import { Kestul } from "../driver/kestul.js";
import { untilIdle } from "./lib/settle.js";
import { median, percentile } from "./lib/stats.js";
import { printTable, verdict, wholeMilliseconds } from "./lib/table.js";

const warmUpCalls = 100;
const backToBackRounds = 5;
const goalMeanMs = 0.3;

interface Call {
  label: string;
  message: string;
}

const calls: Call[] = [
  { label: "path|home_dir", message: JSON.stringify({ cmd: "path|home_dir", args: {} }) },
  { label: "set_pinned", message: JSON.stringify({ cmd: "set_pinned", args: { pinned: false } }) },
];

interface Timings {
  /** Milliseconds for all back-to-back calls of each round together. */
  backToBackMs: number[];
  /** Whole milliseconds each edge-aligned call took. */
  wholeMs: number[];
}

// Runs inside the page; answers Timings, or the failure's text.
const timeCallsInPage = `
  const [message, warmUpCalls, rounds, count, done] = arguments;
  const bridge = window.webkit.messageHandlers.bridge;
  const nextEdge = () => {
    const start = performance.now();
    let now;
    while ((now = performance.now()) === start);
    return now;
  };
  (async () => {
    for (let i = 0; i < warmUpCalls; i++) await bridge.postMessage(message);
    const backToBackMs = [];
    for (let round = 0; round < rounds; round++) {
      const start = nextEdge();
      for (let i = 0; i < count; i++) await bridge.postMessage(message);
      backToBackMs.push(performance.now() - start);
    }
    const wholeMs = [];
    for (let i = 0; i < count; i++) {
      const edge = nextEdge();
      await bridge.postMessage(message);
      wholeMs.push(Math.round(performance.now() - edge));
    }
    return { backToBackMs, wholeMs };
  })().then(done, (error) => done(String(error)));`;

export async function benchRoundTrip(count: number): Promise<void> {
  const app = await Kestul.launch();
  try {
    await untilIdle(app.pid);
    const rows: string[][] = [];
    for (const call of calls) {
      const timings: unknown = await app.driver.executeAsyncScript(
        timeCallsInPage,
        call.message,
        warmUpCalls,
        backToBackRounds,
        count,
      );
      if (typeof timings !== "object" || timings === null) {
        throw new Error(`${call.label}: ${String(timings)}`);
      }
      const { backToBackMs, wholeMs } = timings as Timings;
      const average = median(backToBackMs) / count;
      const slow = wholeMs.filter((ms) => ms >= 1).length;
      rows.push([
        call.label,
        `${average.toFixed(3)} ms`,
        wholeMilliseconds(percentile(wholeMs, 99)),
        `${slow} (${((100 * slow) / count).toFixed(1)} %)`,
        `mean ≤ ${goalMeanMs.toFixed(3)} ms`,
        verdict(average <= goalMeanMs),
      ]);
    }
    printTable(
      `Command round trip from the page, ${count} calls a round (mean: median of ${backToBackRounds} rounds)`,
      ["command", "mean", "p99", "calls ≥ 1 ms", "goal", "result"],
      rows,
    );
  } finally {
    await app.close();
  }
}
