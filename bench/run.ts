// Runs the benchmarks on the display and session bus that scripts/bench opened, and prints
// one table per benchmark.
//   --runs N  starts of each program for the start-up figures (default 10)
import { availableParallelism, loadavg } from "node:os";
import { parseArgs } from "node:util";
import { kestulBuildType } from "./lib/paths.js";
import { benchRoundTrip } from "./roundTrip.js";
import { benchSidecarFlood } from "./sidecarFlood.js";
import { benchStartup } from "./startup.js";
import { benchStoreAppend } from "./storeAppend.js";

const { values } = parseArgs({ options: { runs: { type: "string", default: "10" } } });
const runs = Number(values.runs);
if (!Number.isInteger(runs) || runs < 1) {
  throw new Error(`--runs wants a whole number, not ${values.runs}`);
}

// Other work on the machine shows in every figure; say how busy it was.
const machine = () => `${availableParallelism()} CPUs, load average ${loadavg()[0]!.toFixed(2)}`;
console.log(`kestul benchmarks, build type "${kestulBuildType()}", on ${machine()}`);

await benchStartup(runs);
await benchRoundTrip(1_000);
await benchSidecarFlood();
await benchStoreAppend();
console.log(`\ndone on ${machine()}`);
