// What kestul holds while it waits hidden, as a spotlight assistant does most of the day:
// started signed in, painted, then hidden the way a user hides it from outside (running the
// program again toggles the window), and left alone. Over the minute that follows (from five
// seconds after the hide), the CPU
// time of the program with its WebKit processes and of the agent sidecar's processes; at its
// end, the summed PSS of each group.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { appWindowsNamed, geometry } from "../driver/x11.js";
import { until } from "../driver/until.js";
import { launchUntilFirstPaint } from "./lib/launch.js";
import { kestulExecutable } from "./lib/paths.js";
import {
  agentProcesses,
  commandName,
  ownCpuTicks,
  pssBytes,
  summedPss,
  privateDirtyBytes,
  webProcessTree,
} from "./lib/processTree.js";
import { untilIdle } from "./lib/settle.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";
import { megabytes, printTable, verdict } from "./lib/table.js";

const run = promisify(execFile);
const hiddenMs = 60_000;
const goalBytes = 150e6;
const stretchBytes = 120e6;
const tickMs = 10;
const hideSettleMs = 5_000;

interface Group {
  pids: number[];
  ticksBefore: number;
}

const group = (pids: number[]): Group => ({ pids, ticksBefore: ownCpuTicks(pids) });

export async function benchHiddenFootprint(): Promise<void> {
  const dataHome = mkdtempSync(join(tmpdir(), "bench-hidden-data-"));
  try {
    const figures = await signedIn(async (env) => {
      const programEnv = { ...process.env, ...env, XDG_DATA_HOME: dataHome };
      const launched = await launchUntilFirstPaint([kestulExecutable], programEnv);
      try {
        await untilIdle(launched.pid);
        const [window] = await appWindowsNamed("kestul");
        await run(kestulExecutable, [], { env: programEnv });
        await until(
          () => geometry(window!),
          ({ viewable }) => !viewable,
          "the window to be hidden",
        );
        // What hiding itself sets off (the page's own reaction, WebKit putting the page in the
        // background) is over within a few seconds; what is counted is what goes on after.
        await sleep(hideSettleMs);
        const ours = group(webProcessTree(launched.pid));
        const agent = group(agentProcesses(launched.pid));
        const ticksAtHide = new Map(
          [...ours.pids, ...agent.pids].map((pid) => [pid, ownCpuTicks([pid])]),
        );
        await sleep(hiddenMs);
        // Each process apart. PSS moves with whatever else on the machine maps the same
        // libraries (another WebKit program shares most of WebKit's pages); the written
        // private pages do not.
        for (const pid of [...ours.pids, ...agent.pids]) {
          console.log(
            `  ${commandName(pid)} (${pid}): PSS ${megabytes(pssBytes(pid))}, ` +
              `private dirty ${megabytes(privateDirtyBytes(pid))}, ` +
              `CPU ${(ownCpuTicks([pid]) - ticksAtHide.get(pid)!) * tickMs} ms while hidden`,
          );
        }
        return {
          ourBytes: summedPss(ours.pids),
          agentBytes: summedPss(agent.pids),
          ourTicks: ownCpuTicks(ours.pids) - ours.ticksBefore,
          agentTicks: ownCpuTicks(agent.pids) - agent.ticksBefore,
        };
      } finally {
        await launched.stop();
      }
    });
    const cpu = (ticks: number) => `${ticks * tickMs} ms`;
    printTable(
      `Hidden and idle for ${hiddenMs / 1000} s`,
      ["measure", "value", "goal", "result"],
      [
        [
          "PSS, program + WebKit",
          megabytes(figures.ourBytes),
          `≤ ${megabytes(goalBytes)} (stretch ${megabytes(stretchBytes)})`,
          verdict(figures.ourBytes <= goalBytes),
        ],
        ["PSS, agent sidecar (apart)", megabytes(figures.agentBytes), "", ""],
        [
          "CPU while hidden, program + WebKit",
          cpu(figures.ourTicks),
          "none",
          verdict(figures.ourTicks === 0),
        ],
        [
          "CPU while hidden, agent sidecar",
          cpu(figures.agentTicks),
          "none",
          verdict(figures.agentTicks === 0),
        ],
      ],
    );
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
}
