// One table for a set of latencies against a goal for their median.
import { median, percentile } from "./stats.js";
import { milliseconds, printTable, verdict } from "./table.js";

export function printLatencies(
  title: string,
  latenciesMs: readonly number[],
  goalMs: number,
  note = "",
  p95GoalMs?: number,
): void {
  const middle = median(latenciesMs);
  const p95 = percentile(latenciesMs, 95);
  printTable(
    `${title}, ${latenciesMs.length} samples${note}`,
    ["measure", "value", "goal", "result"],
    [
      ["median", milliseconds(middle), `< ${goalMs} ms`, verdict(middle < goalMs)],
      p95GoalMs === undefined
        ? ["p95", milliseconds(p95), "", ""]
        : ["p95", milliseconds(p95), `< ${p95GoalMs} ms`, verdict(p95 < p95GoalMs)],
      [
        "fastest / slowest",
        `${milliseconds(Math.min(...latenciesMs))} / ${milliseconds(Math.max(...latenciesMs))}`,
        "",
        "",
      ],
    ],
  );
}
