// Agent output under a flood: the stand-in sidecar writes many "message" lines at once;
// lines per second from its standard output into the query controller's state inside the
// page, and the longest stall of the page's event loop meanwhile. A few floods, each with a
// controller and sidecar of its own; the figures are their medians.
import { join } from "node:path";
import { Kestul } from "../driver/kestul.js";
import { callInPage, injectIntoPage } from "./lib/pageBundle.js";
import { untilIdle } from "./lib/settle.js";
import { median } from "./lib/stats.js";
import { milliseconds, printTable, verdict } from "./lib/table.js";
import type { FloodResult } from "./page/flood.js";

const lines = 10_000;
const floods = 3;
const goalLinesPerSecond = 20_000;
const goalStallMs = 50;

export async function benchSidecarFlood(): Promise<void> {
  const app = await Kestul.launch();
  try {
    await untilIdle(app.pid);
    await app.driver.manage().setTimeouts({ script: 120_000 });
    await injectIntoPage(app, join(import.meta.dirname, "page", "flood.ts"));
    const results: FloodResult[] = [];
    for (let i = 0; i < floods; i++) {
      const result = await callInPage<FloodResult>(app, "flood", lines);
      if (result.lines < lines) throw new Error(`only ${result.lines} of ${lines} lines arrived`);
      results.push(result);
    }
    const perSecond = median(results.map((result) => (result.lines / result.flowMs) * 1000));
    const stalls = results.map((result) => result.longestGapMs);
    const stall = median(stalls);
    printTable(
      `Sidecar flood of ${lines} "message" lines into the controller's state, median of ${floods}`,
      ["measure", "value", "goal", "result"],
      [
        [
          "lines per second (first line → last line in the state)",
          Math.round(perSecond).toLocaleString("en"),
          `≥ ${goalLinesPerSecond.toLocaleString("en")}`,
          verdict(perSecond >= goalLinesPerSecond),
        ],
        [
          `longest stall (wait of a ${results[0]!.watchIntervalMs} ms timer)`,
          `${milliseconds(stall, 0)} (worst ${milliseconds(Math.max(...stalls), 0)})`,
          `≤ ${goalStallMs} ms`,
          verdict(stall <= goalStallMs),
        ],
        [
          "query sent → last line in the state",
          milliseconds(median(results.map((result) => result.totalMs)), 0),
          "",
          "",
        ],
      ],
    );
  } finally {
    await app.close();
  }
}
