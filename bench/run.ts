// Runs the benchmarks on the display and session bus that scripts/bench opened, and prints
// one table per benchmark.
//   --runs N     starts of each program for the start-up figures (default 10)
//   --only NAME  one benchmark: startup, hidden, round-trip, flood, store, store-load,
//                key-to-paint, status-to-paint, status-to-tooltip, focus-to-list,
//                submit-to-answer, spare-release, shortcut, capture, service-proxy,
//                service-polls, service-slow-clients, service-streams or long-answer
import { availableParallelism, loadavg } from "node:os";
import { parseArgs } from "node:util";
import { benchFocusToList } from "./focusToList.js";
import { benchHiddenFootprint } from "./hiddenFootprint.js";
import { benchKeyToPaint } from "./keyToPaint.js";
import { kestulBuildType } from "./lib/paths.js";
import { benchLongAnswer } from "./longAnswer.js";
import { benchRoundTrip } from "./roundTrip.js";
import { benchCaptureToPng, benchShortcutToWindow } from "./shortcuts.js";
import { benchServicePolls } from "./servicePolls.js";
import { benchServiceProxy } from "./serviceProxy.js";
import { benchServiceSlowClients } from "./serviceSlowClients.js";
import { benchServiceStreams } from "./serviceStreams.js";
import { benchSidecarFlood } from "./sidecarFlood.js";
import { benchSpareRelease } from "./spareRelease.js";
import { benchStartup } from "./startup.js";
import { benchStatusToPaint } from "./statusToPaint.js";
import { benchStatusToTooltip } from "./statusToTooltip.js";
import { benchStoreAppend } from "./storeAppend.js";
import { benchStoreLoad } from "./storeLoad.js";
import { benchSubmitToAnswer } from "./submitToAnswer.js";

const { values } = parseArgs({
  options: { runs: { type: "string", default: "10" }, only: { type: "string" } },
});
const runs = Number(values.runs);
if (!Number.isInteger(runs) || runs < 1) {
  throw new Error(`--runs wants a whole number, not ${values.runs}`);
}

// Other work on the machine shows in every figure; say how busy it was.
const machine = () => `${availableParallelism()} CPUs, load average ${loadavg()[0]!.toFixed(2)}`;
console.log(`kestul benchmarks, build type "${kestulBuildType()}", on ${machine()}`);

const benchmarks: Record<string, () => Promise<void>> = {
  startup: () => benchStartup(runs),
  hidden: () => benchHiddenFootprint(),
  "round-trip": () => benchRoundTrip(1_000),
  flood: () => benchSidecarFlood(),
  store: () => benchStoreAppend(),
  "store-load": () => benchStoreLoad(),
  "key-to-paint": () => benchKeyToPaint(),
  "status-to-paint": () => benchStatusToPaint(),
  "status-to-tooltip": () => benchStatusToTooltip(),
  "focus-to-list": () => benchFocusToList(),
  "submit-to-answer": () => benchSubmitToAnswer(),
  "spare-release": () => benchSpareRelease(),
  shortcut: () => benchShortcutToWindow(),
  capture: () => benchCaptureToPng(),
  "service-proxy": () => benchServiceProxy(),
  "service-polls": () => benchServicePolls(),
  "service-slow-clients": () => benchServiceSlowClients(),
  "service-streams": () => benchServiceStreams(),
  "long-answer": () => benchLongAnswer(),
};
if (values.only !== undefined && !(values.only in benchmarks)) {
  throw new Error(`--only wants one of ${Object.keys(benchmarks).join(", ")}`);
}
for (const [name, run] of Object.entries(benchmarks)) {
  if (values.only === undefined || values.only === name) await run();
}
console.log(`\ndone on ${machine()}`);
