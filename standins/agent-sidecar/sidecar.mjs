// Stand-in for the agent sidecar: speaks the sidecar's line protocol on
// standard input and output and plays scripted runs instead of a real agent.
import { appendFileSync, statSync } from "node:fs";
import { createInterface } from "node:readline";
import { Agent } from "./agent/agent.mjs";
import { flushed, note, sendMessage } from "./agent/output.mjs";

const transcriptPath = process.env.KESTUL_STANDIN_TRANSCRIPT;
const cliProblem = checkCliPath(process.env.KESTUL_CLAUDE_CLI_PATH);

// The app is gone when its end of the pipe closes; nothing left to say.
process.stdout.on("error", () => process.exit(0));

if (cliProblem) {
  note(cliProblem);
  sendMessage({ type: "error", id: "init", error: cliProblem });
} else {
  sendMessage({ type: "status", id: "init", status: "idle" });
}

const agent = new Agent(cliProblem);
const input = createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on("line", (line) => {
  if (transcriptPath) appendFileSync(transcriptPath, `${line}\n`);
  const message = parseMessage(line);
  if (message) agent.handle(message);
});
input.on("close", async () => {
  await flushed();
  process.exit(0);
});

function parseMessage(line) {
  if (line.trim() === "") return null;
  try {
    const message = JSON.parse(line);
    if (typeof message === "object" && message !== null && !Array.isArray(message)) return message;
  } catch {
    // reported below like any other line that is not a message
  }
  note(`ignoring a line that is not a JSON object: ${line.slice(0, 200)}`);
  return null;
}

function checkCliPath(path) {
  if (!path) return "KESTUL_CLAUDE_CLI_PATH is not set";
  try {
    if (statSync(path).isFile()) return null;
  } catch {
    // a missing path reads the same as one that is no file
  }
  return `KESTUL_CLAUDE_CLI_PATH does not name a file: ${path}`;
}
