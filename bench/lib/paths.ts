// Where the programs under measurement live, and where their output goes.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { buildDir, executable } from "../../driver/kestul.js";

export const kestulExecutable = executable;
export const benchBuildDir = join(buildDir, "bench");
export const floorExecutable = join(benchBuildDir, "floor", "floor");
export const shortcutFloorExecutable = join(benchBuildDir, "shortcut_floor", "shortcut-floor");
export const logDir = join(benchBuildDir, "logs");

/** The CMake build type kestul was built with ("" when none was chosen: unoptimised). */
export function kestulBuildType(): string {
  const cache = readFileSync(join(buildDir, "CMakeCache.txt"), "utf8");
  return cache.match(/^CMAKE_BUILD_TYPE:STRING=(.*)$/m)?.[1] ?? "";
}
