// The agent sidecar: started by kestul with the agent's program named in
// KESTUL_CLAUDE_CLI_PATH, it speaks one JSON object a line on standard input and output.
import { homedir } from "node:os";
import { createInterface } from "node:readline";
import { readPageRequest } from "../protocol/sidecarLines";
import { agentConfigDir } from "./agentOptions";
import { LocalModelRelay } from "./localModel";
import { Log, stdoutOutput } from "./output";
import { Sidecar } from "./sidecar";
import { spareIdleMs } from "./spareSession";

const log = new Log();
const output = stdoutOutput;
// kestul is gone when its end of the pipe closes; nothing left to say.
process.stdout.on("error", () => process.exit(0));

const sidecar = new Sidecar({
  output,
  log,
  defaultCwd: homedir(),
  spareIdleMs: spareIdleMs(process.env.KESTUL_SPARE_IDLE_SECONDS, log),
  runtime: {
    cliPath: process.env.KESTUL_CLAUDE_CLI_PATH ?? "",
    configDir: agentConfigDir(process.env),
    inherited: process.env,
    relay: new LocalModelRelay(output, log),
    onStderr: (text) => log.note(`[agent] ${text}`),
  },
});

const input = createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on("line", (line) => {
  if (line.trim() === "") return;
  const read = readPageRequest(line);
  if ("problem" in read) log.note(`ignored ${read.problem}`);
  else sidecar.handle(read.request);
});
input.on("close", () => {
  sidecar.shutdown();
  process.exit(0);
});
