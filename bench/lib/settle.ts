// Waits for a started program to finish its start-up work, so that it does not compete with
// what is measured next.
import { cpuTicks } from "./processTree.js";
import { sleep } from "./sleep.js";

const sampleMs = 500;
// Clock ticks are 10 ms: at most 2 ticks in half a second is under 4 % of one CPU.
const idleTicks = 2;
const limitMs = 20_000;

/** Resolves once the program and its children use next to no CPU (or the limit passes). */
export async function untilIdle(pid: number): Promise<void> {
  let before = cpuTicks(pid);
  for (let waited = 0; waited < limitMs; waited += sampleMs) {
    await sleep(sampleMs);
    const now = cpuTicks(pid);
    if (now - before <= idleTicks) return;
    before = now;
  }
}
