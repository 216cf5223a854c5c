// Bundles the agent sidecar with the agent's SDK into one script (--script), and links the
// agent's program that the SDK's package for this platform ships (--agent-program); the build
// names both paths.
import { build } from "esbuild";
import { existsSync } from "node:fs";
import { mkdir, realpath, rm, symlink } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname } from "node:path";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: { script: { type: "string" }, "agent-program": { type: "string" } },
});
const { script, "agent-program": link } = values;
if (!script || !link) {
  throw new Error("usage: node scripts/build-sidecar.mjs --script FILE --agent-program FILE");
}

await build({
  entryPoints: ["sidecar/main.ts"],
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  outfile: script,
  // The runtime keeps the whole script text, with its line table, for as long as it runs (all
  // day); without comments and white space it holds about 3 MB less. Names stay readable for
  // stack traces.
  minifyWhitespace: true,
  minifySyntax: true,
  legalComments: "none",
  logLevel: "warning",
});

// npm installs only the platform package that fits this machine (glibc or musl).
const require = createRequire(import.meta.url);
const arch = { x64: "x64", arm64: "arm64" }[process.arch];
const candidates = [`linux-${arch}`, `linux-${arch}-musl`].map(
  (platform) => `@anthropic-ai/claude-agent-sdk-${platform}/claude`,
);
const program = candidates.map(resolveOrNull).find((path) => path !== null);
if (!program) throw new Error(`none of ${candidates.join(", ")} is installed: run npm install`);
await mkdir(dirname(link), { recursive: true });
await rm(link, { force: true });
await symlink(await realpath(program), link);

function resolveOrNull(specifier) {
  try {
    const path = require.resolve(specifier);
    return existsSync(path) ? path : null;
  } catch {
    return null;
  }
}
