// Runs the benchmarks on the display and session bus that scripts/bench opened, and prints
// one table per benchmark.
//   --runs N  starts of each program for the start-up figures (default 10)
import { parseArgs } from "node:util";
import { benchRoundTrip } from "./roundTrip.js";
import { benchStartup } from "./startup.js";

const { values } = parseArgs({ options: { runs: { type: "string", default: "10" } } });
const runs = Number(values.runs);
if (!Number.isInteger(runs) || runs < 1)
  throw new Error(`--runs wants a whole number, not ${values.runs}`);

await benchStartup(runs);
await benchRoundTrip(1_000);
