// From a change of the agent's status to the tray's tooltip changed on the session bus, seen
// from outside the program: the stand-in sidecar notes when it writes each "status" line, the
// tray stand-in when each NewToolTip signal arrives, both on the monotonic clock. The statuses
// alternate between "tool_use" and "thinking", so every one changes the tooltip; the time holds
// the host's reading of the pipe, its event to the page, the page's status change, its
// `set_tray_status` call and the signal on the bus.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ask } from "../driver/page.js";
import { TrayWatcher } from "../driver/tray.js";
import { until } from "../driver/until.js";
import { closeAndRemoveData, launchOnHome } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import { signedIn } from "./lib/signedIn.js";
import { delaysToFirstEvent, statusLines } from "./lib/statusLines.js";

const changes = 100;
const gapMs = 50;
const goalMs = 5;

export async function benchStatusToTooltip(): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), "bench-tooltip-"));
  const timesFile = join(dir, "output-times.txt");
  const watcher = await TrayWatcher.start();
  try {
    const measured = await signedIn(async (env) => {
      const app = await launchOnHome({ env: { ...env, KESTUL_STANDIN_OUTPUT_TIMES: timesFile } });
      try {
        const service = await watcher.untilRegistered(app.pid);
        // One alternating status more than measured: the last is followed at once by "done".
        await ask(app, `scenario:statuses ${changes + 1} ${gapMs}`);
        const lines = await until(
          async () => statusLines(timesFile),
          (lines) => lines.at(-1)?.status === "done",
          "the run's end",
          changes * gapMs + 10_000,
        );
        // The run's first "thinking" finds the tooltip the page set on sending the prompt.
        const alternating = lines
          .filter((line) => line.id !== "init")
          .slice(1, -1)
          .map((line) => line.ns);
        // Besides those, the page's "thinking" on sending and the run's "done" change it.
        const signals = await until(
          async () => watcher.tooltipSignals(service),
          (signals) => signals.length >= alternating.length + 2,
          "the last tooltip signal",
        );
        return delaysToFirstEvent(alternating, 0n, signals, "tooltip signal").slice(0, changes);
      } finally {
        await closeAndRemoveData(app);
      }
    });
    printLatencies(
      'Sidecar "status" line → NewToolTip on the session bus (line written → signal received)',
      measured,
      goalMs,
    );
  } finally {
    await watcher.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}
