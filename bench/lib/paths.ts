// Where the programs under measurement live, and where their output goes.
import { join } from "node:path";
import { buildDir, executable } from "../../tests/e2e/support/kestul.js";

export const kestulExecutable = executable;
export const benchBuildDir = join(buildDir, "bench");
export const floorExecutable = join(benchBuildDir, "floor", "floor");
export const logDir = join(benchBuildDir, "logs");
