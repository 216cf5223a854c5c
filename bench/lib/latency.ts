// One table for a set of latencies against a goal for their median.
import { median, percentile } from "./stats.js";
import { milliseconds, printTable, verdict } from "./table.js";

export function printLatencies(
  title: string,
  latenciesMs: readonly number[],
  goalMs: number,
  note = "",
): void {
  const middle = median(latenciesMs);
  printTable(
    `${title}, ${latenciesMs.length} samples${note}`,
    ["measure", "value", "goal", "result"],
    [
      ["median", milliseconds(middle), `< ${goalMs} ms`, verdict(middle < goalMs)],
      ["p95", milliseconds(percentile(latenciesMs, 95)), "", ""],
      [
        "fastest / slowest",
        `${milliseconds(Math.min(...latenciesMs))} / ${milliseconds(Math.max(...latenciesMs))}`,
        "",
        "",
      ],
    ],
  );
}
