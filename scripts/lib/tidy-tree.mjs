// Runs clang-tidy over every translation unit of the project in the build's compile database,
// as run-clang-tidy does, and remembers each unit's verdict. A unit is checked again only when
// something that reaches it changed: its command, a file it includes (as the build's own
// dependency records list them), clang-tidy or its configuration. Parsing the Boost and GTK
// headers costs minutes of processor time a run, and nearly every run changes few files.
//   node scripts/lib/tidy-tree.mjs BUILD_DIR
// Exits non-zero when clang-tidy finds anything; prints what it found.
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { availableParallelism, homedir } from "node:os";
import { join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url)).replace(/\/$/, "");
const build = resolve(process.argv[2] ?? "build");
const ownCode = /^(common|src|service|libvorrel|tests)\//;
const cacheDir = join(process.env.XDG_CACHE_HOME ?? join(homedir(), ".cache"), "kestul-tidy");
mkdirSync(cacheDir, { recursive: true });

const units = JSON.parse(readFileSync(join(build, "compile_commands.json"), "utf8")).filter(
  (unit) => ownCode.test(relative(root, unit.file)),
);

// The build's record of what each object file included, from ninja's dependency log.
function includesByObject() {
  const listing = execFileSync("ninja", ["-C", build, "-t", "deps"], {
    encoding: "utf8",
    maxBuffer: 1 << 30,
  });
  const byObject = new Map();
  let current = null;
  for (const line of listing.split("\n")) {
    const head = /^(\S.*): #deps \d+, deps mtime \d+ \(VALID\)$/.exec(line);
    if (head) byObject.set(head[1], (current = []));
    else if (line.startsWith("    ") && current) current.push(line.trim());
    else current = null;
  }
  return byObject;
}

// The tree may be checked out anywhere: files are named from its root, and the project's own
// by their content; the system's headers change only with their packages.
function fileStamp(path) {
  const absolute = resolve(build, path);
  const name = relative(root, absolute);
  if (!name.startsWith("..")) {
    return `${name}:${createHash("sha256").update(readFileSync(absolute)).digest("hex")}`;
  }
  const { size, mtimeMs } = statSync(absolute);
  return `${absolute}:${size}:${mtimeMs}`;
}

function unitKey(unit, includes, toolStamp) {
  const hash = createHash("sha256").update(toolStamp);
  hash.update(unit.command.replaceAll(root, "<root>"));
  for (const path of includes) hash.update(`\n${fileStamp(path)}`);
  return hash.digest("hex");
}

function tidy(unit) {
  return new Promise((done) => {
    const child = spawn("clang-tidy", ["-p", build, "-quiet", unit.file], { cwd: root });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("close", (status) => done({ status, output }));
  });
}

const toolStamp =
  execFileSync("clang-tidy", ["--version"], { encoding: "utf8" }) +
  readFileSync(join(root, ".clang-tidy"), "utf8");
const includes = includesByObject();
const pending = [];
let failed = 0;
let reused = 0;

function report(unit, verdict) {
  if (verdict.status === 0) return;
  failed += 1;
  // clang-tidy counts the system headers' warnings it suppressed; only the findings matter.
  const findings = verdict.output
    .split("\n")
    .filter((line) => !/^\d+ warnings? (and \d+ errors? )?generated\.$/.test(line))
    .filter((line) => !/^Suppressed \d+ warnings|^Use -header-filter|^\s*$/.test(line));
  console.log(`${relative(root, unit.file)}:\n${findings.join("\n")}`);
}

for (const unit of units) {
  const object = /\s-o\s+(\S+)/.exec(unit.command)?.[1];
  const unitIncludes = object ? includes.get(object) : undefined;
  const key = unitIncludes ? unitKey(unit, unitIncludes, toolStamp) : null;
  const cached = key ? join(cacheDir, `${key}.json`) : null;
  if (cached && existsSync(cached)) {
    reused += 1;
    report(unit, JSON.parse(readFileSync(cached, "utf8")));
  } else {
    pending.push({ unit, cached });
  }
}

async function worker() {
  for (let next = pending.shift(); next; next = pending.shift()) {
    const verdict = await tidy(next.unit);
    if (next.cached) writeFileSync(next.cached, JSON.stringify(verdict));
    report(next.unit, verdict);
  }
}
const checked = pending.length;
await Promise.all(Array.from({ length: availableParallelism() }, worker));
console.log(
  `clang-tidy: ${units.length} units (${checked} checked, ${reused} unchanged), ${failed} with findings`,
);
process.exit(failed > 0 ? 1 : 0);
