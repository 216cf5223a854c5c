// What kestul holds once it has gone unused for long with its window hidden, and how fast it
// answers when shown again. The real program with the real sidecar, signed in at the service so
// that the agent's session started ahead (the spare) really starts, is opened on a stored
// thread and hidden the way a user hides it. The sidecar closes the spare after
// KESTUL_SPARE_IDLE_SECONDS unused (ten minutes; shortened here): the summed PSS of the whole
// process tree, the agent's programs apart, is read with the spare and after its release. Then
// the window is shown, which asks for a spare again, and one second later the request is sent:
// from Enter to the first pixels of its answer (lib/storedThreadRequest).
import { performance } from "node:perf_hooks";
import type { Kestul } from "../driver/kestul.js";
import { ModelApi } from "../driver/modelApi.js";
import { until } from "../driver/until.js";
import type { Rect } from "./lib/frameProbe.js";
import { closeAndRemoveData, untilFocused } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import {
  agentProcesses,
  agentSessionProcesses,
  summedPss,
  webProcessTree,
} from "./lib/processTree.js";
import { untilIdle } from "./lib/settle.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";
import { median } from "./lib/stats.js";
import {
  findAnswerSpot,
  launchWithStoredThread,
  openStoredThread,
  timeRequest,
  typeRequest,
  untilAnswered,
} from "./lib/storedThreadRequest.js";
import { megabytes, printTable, verdict } from "./lib/table.js";
import { submitToAnswerGoalMs } from "./submitToAnswer.js";

const idleSeconds = 30;
const runs = 3;
const showToSubmitMs = 1_000;
const goalBytes = 250e6;

/** Summed PSS in bytes of the parts of the tree. */
interface Footprint {
  program: number;
  sidecar: number;
  agent: number;
}

function footprint(pid: number): Footprint {
  const agent = agentSessionProcesses(pid);
  const sidecar = agentProcesses(pid).filter((child) => !agent.includes(child));
  return {
    program: summedPss(webProcessTree(pid)),
    sidecar: summedPss(sidecar),
    agent: summedPss(agent),
  };
}

const whole = (f: Footprint) => f.program + f.sidecar + f.agent;
const parts = (f: Footprint) =>
  `${megabytes(whole(f))} (program + WebKit ${megabytes(f.program)}, sidecar ` +
  `${megabytes(f.sidecar)}, agent ${megabytes(f.agent)})`;

const untilAgentPrograms = (app: Kestul, running: boolean, what: string) =>
  until(
    async () => agentSessionProcesses(app.pid).length,
    (count) => count > 0 === running,
    what,
    idleSeconds * 1000 + 60_000,
  );

interface Sample {
  withSpare: Footprint;
  released: Footprint;
  releasedAfterMs: number;
  answerMs: number;
}

async function sample(env: Record<string, string>, spot: Rect): Promise<Sample> {
  const app = await launchWithStoredThread(env);
  try {
    await openStoredThread(app);
    await untilAgentPrograms(app, true, "the spare session's program");
    await app.toggle(false);
    const hiddenAt = performance.now();
    await untilIdle(app.pid);
    const withSpare = footprint(app.pid);
    if (withSpare.agent === 0) {
      throw new Error(`the spare went before it was measured: lengthen its ${idleSeconds} s`);
    }
    await untilAgentPrograms(app, false, "the spare to be released");
    const releasedAfterMs = performance.now() - hiddenAt;
    await untilIdle(app.pid);
    const released = footprint(app.pid);

    await app.toggle(true);
    const shownAt = performance.now();
    await untilFocused(await app.window());
    await typeRequest(app);
    await sleep(showToSubmitMs - (performance.now() - shownAt));
    const answerMs = await timeRequest(app, spot);
    await untilAnswered(app);
    return { withSpare, released, releasedAfterMs, answerMs };
  } finally {
    await closeAndRemoveData(app);
  }
}

export async function benchSpareRelease(): Promise<void> {
  console.log(
    `\nKESTUL_SPARE_IDLE_SECONDS=${idleSeconds}: the spare's idle time is shortened from 600 s`,
  );
  const modelApi = await ModelApi.start();
  try {
    const samples = await signedIn(
      async (env) => {
        const spot = await findAnswerSpot(env);
        const programEnv = { ...env, KESTUL_SPARE_IDLE_SECONDS: String(idleSeconds) };
        const taken: Sample[] = [];
        for (let i = 0; i < runs; i++) {
          const one = await sample(programEnv, spot);
          console.log(
            `  run ${i + 1}: with the spare ${parts(one.withSpare)}; after its release, ` +
              `${(one.releasedAfterMs / 1000).toFixed(1)} s after hiding, ${parts(one.released)}; ` +
              `Enter → answer ${one.answerMs.toFixed(1)} ms`,
          );
          taken.push(one);
        }
        return taken;
      },
      await modelApi.signIn(),
    );
    const mid = (read: (s: Sample) => number) => median(samples.map(read));
    const row = (name: string, read: (f: Footprint) => number) => [
      name,
      megabytes(mid((s) => read(s.withSpare))),
      megabytes(mid((s) => read(s.released))),
    ];
    const wholeAfter = mid((s) => whole(s.released));
    printTable(
      `Hidden, PSS with the spare session and after its release, median of ${runs} runs`,
      ["measure", "with the spare", "after release", "goal", "result"],
      [
        [...row("program + WebKit", (f) => f.program), "", ""],
        [...row("sidecar's runtime", (f) => f.sidecar), "", ""],
        [...row("agent's programs", (f) => f.agent), "", ""],
        [
          ...row("whole tree", whole),
          `≤ ${megabytes(goalBytes)} after`,
          verdict(wholeAfter <= goalBytes),
        ],
      ],
    );
    printLatencies(
      `Window shown after the release, request sent ${showToSubmitMs} ms later → answer painted, real sidecar (XTEST Enter → first changed pixels of the answer row)`,
      samples.map((s) => s.answerMs),
      submitToAnswerGoalMs,
    );
  } finally {
    await modelApi.stop();
  }
}
