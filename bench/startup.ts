// Cold start and resident memory of kestul against the floor of its architecture: a bare
// GTK window with a default WebKit web view on a one-line embedded page, run twice over: tuned
// as kestul runs WebKit (acceleration off), and with WebKit's defaults.
//
// Cold start: exec to the first frame that already shows what the window settles on, seen
// from the X server by the first-paint probe (same rule for all programs, nothing inside them
// helps). kestul starts signed in, with a token in the keyring, so that frame is its painted
// home screen, past the loading screen.
// Memory: summed PSS of the program and its WebKit processes once it has settled after that
// first frame, and apart from it that of the agent sidecar's processes (the floors have none).
// Runs take the programs in turn, the order reversed every other run, after one unmeasured
// start of each.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appWindowsNamed, geometry } from "../driver/x11.js";
import { launchUntilFirstPaint } from "./lib/launch.js";
import { floorExecutable, kestulExecutable } from "./lib/paths.js";
import { agentProcesses, summedPss, webProcessTree } from "./lib/processTree.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";
import { median } from "./lib/stats.js";
import { megabytes, milliseconds, printTable, ratio, verdict } from "./lib/table.js";

interface StartSample {
  firstPaintMs: number;
  pssBytes: number;
  agentPssBytes: number;
}

const settleSampleMs = 500;
const settleWindow = 5; // samples that must agree
const settleTolerance = 0.01;
const settleLimitMs = 15_000;

// Summed PSS once consecutive readings stop moving (or the limit passes).
async function settledPss(pid: number): Promise<number> {
  const readings: number[] = [];
  for (let waited = 0; waited < settleLimitMs; waited += settleSampleMs) {
    readings.push(summedPss(webProcessTree(pid)));
    const recent = readings.slice(-settleWindow);
    if (recent.length === settleWindow) {
      const low = Math.min(...recent);
      if (Math.max(...recent) - low <= low * settleTolerance) break;
    }
    await sleep(settleSampleMs);
  }
  return readings.at(-1)!;
}

interface Program {
  name: string;
  command: string[];
  dataHome: string;
  samples: StartSample[];
  /** Throws when the window settled on something other than what is to be measured. */
  check?: () => Promise<void>;
}

// Signed out, kestul would settle on its welcome screen, 200 px tall; home is the bar alone.
const homeHeight = 72;

async function checkHome(): Promise<void> {
  const [window] = await appWindowsNamed("kestul");
  const { height } = await geometry(window!);
  if (height !== homeHeight) throw new Error(`kestul settled ${height} px tall, not on home`);
}

async function startOnce(program: Program, env: Record<string, string>): Promise<StartSample> {
  const launched = await launchUntilFirstPaint(program.command, {
    ...process.env,
    ...env,
    XDG_DATA_HOME: program.dataHome,
  });
  try {
    await program.check?.();
    const pssBytes = await settledPss(launched.pid);
    const agentPssBytes = summedPss(agentProcesses(launched.pid));
    return { firstPaintMs: launched.firstPaintMs, pssBytes, agentPssBytes };
  } finally {
    await launched.stop();
  }
}

async function measureStarts(
  programs: Program[],
  runs: number,
  env: Record<string, string>,
): Promise<void> {
  for (const program of programs) await startOnce(program, env);
  for (let run = 0; run < runs; run++) {
    const order = run % 2 === 0 ? programs : [...programs].reverse();
    for (const program of order) {
      const sample = await startOnce(program, env);
      program.samples.push(sample);
      console.log(
        `  ${program.name} run ${run + 1}: first paint ${milliseconds(sample.firstPaintMs)}, ` +
          `PSS ${megabytes(sample.pssBytes)} + agent ${megabytes(sample.agentPssBytes)}`,
      );
    }
  }
}

const medians = (program: Program) => ({
  firstPaintMs: median(program.samples.map((sample) => sample.firstPaintMs)),
  pssBytes: median(program.samples.map((sample) => sample.pssBytes)),
  agentPssBytes: median(program.samples.map((sample) => sample.agentPssBytes)),
});

function printStartup(kestul: Program, floor: Program, runs: number, memoryGoal?: number): void {
  const ours = medians(kestul);
  const base = medians(floor);
  const startRatio = ours.firstPaintMs / base.firstPaintMs;
  const memoryRatio = ours.pssBytes / base.pssBytes;
  printTable(
    `Start-up against the ${floor.name}, median of ${runs} runs each`,
    ["measure", "kestul", floor.name, "ratio", "goal", "result"],
    [
      [
        "cold start (exec → painted home, signed in)",
        milliseconds(ours.firstPaintMs),
        milliseconds(base.firstPaintMs),
        ratio(startRatio),
        "≤ 1.10×",
        verdict(startRatio <= 1.1),
      ],
      [
        "memory (PSS, program + WebKit)",
        megabytes(ours.pssBytes),
        megabytes(base.pssBytes),
        ratio(memoryRatio),
        memoryGoal === undefined ? "" : `≤ ${memoryGoal.toFixed(2)}×`,
        memoryGoal === undefined ? "" : verdict(memoryRatio <= memoryGoal),
      ],
      [
        "agent sidecar (PSS, counted apart)",
        megabytes(ours.agentPssBytes),
        megabytes(base.agentPssBytes),
        "",
        "",
        "",
      ],
    ],
  );
}

export async function benchStartup(runs: number): Promise<void> {
  const program = (name: string, command: string[]): Program => ({
    name,
    command,
    // Each program keeps its data in a place of its own, the same for all its runs.
    dataHome: mkdtempSync(join(tmpdir(), `bench-${name.replaceAll(" ", "-")}-data-`)),
    samples: [],
  });
  const kestul = { ...program("kestul", [kestulExecutable]), check: checkHome };
  const tuned = program("tuned floor", [floorExecutable]);
  const bare = program("bare floor", [floorExecutable, "--webkit-defaults"]);
  const programs = [kestul, tuned, bare];
  try {
    await signedIn((env) => measureStarts(programs, runs, env));
  } finally {
    for (const { dataHome } of programs) rmSync(dataHome, { recursive: true, force: true });
  }
  // Against the floor run as kestul runs WebKit, the start-up alone is a goal; against WebKit's
  // defaults, the memory too.
  printStartup(kestul, tuned, runs);
  printStartup(kestul, bare, runs, 1.0);
}
