// From a sidecar "status" line to the repainted trace line of the thread on view, seen from
// outside the program: the stand-in sidecar notes when it writes each line, the frame probe
// when the trace line's pixels change, both on the monotonic clock. Each status flips the line
// between "working" and "thinking"; the time is from a line's emission to the first change
// after it, so it holds the host's reading of the pipe and its event to the page too.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ask, count } from "../driver/page.js";
import { until } from "../driver/until.js";
import { FrameProbe, rectOf } from "./lib/frameProbe.js";
import { closeAndRemoveData, launchOnHome } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import { signedIn } from "./lib/signedIn.js";
import { delaysToFirstEvent, statusLines } from "./lib/statusLines.js";

// A few of the first go by while the watch is set up.
const statuses = 60;
const gapMs = 150;
const goalMs = 16;

export async function benchStatusToPaint(): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), "bench-status-"));
  const timesFile = join(dir, "output-times.txt");
  try {
    const measured = await signedIn(async (env) => {
      const app = await launchOnHome({ env: { ...env, KESTUL_STANDIN_OUTPUT_TIMES: timesFile } });
      try {
        await ask(app, `scenario:statuses ${statuses} ${gapMs}`);
        await until(
          () => count(app, ".trace-line"),
          (lines) => lines === 1,
          "the trace line",
        );
        const probe = FrameProbe.open(await app.window());
        try {
          await probe.watchRegion(await rectOf(app, ".trace-line"));
          const { startNs, changesNs } = await probe.watch(statuses * gapMs + 1_000);
          const flips = statusLines(timesFile)
            .filter((line) => ["thinking", "tool_use"].includes(line.status))
            .map((line) => line.ns);
          return delaysToFirstEvent(flips, startNs, changesNs, "repaint");
        } finally {
          probe.close();
        }
      } finally {
        await closeAndRemoveData(app);
      }
    });
    printLatencies(
      'Sidecar "status" line → repainted trace line (line written → first changed pixels of the line)',
      measured,
      goalMs,
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
