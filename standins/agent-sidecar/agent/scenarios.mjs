// What the stand-in plays for a prompt. A prompt whose first word is
// "scenario:NAME" plays NAME with the rest of the prompt as its arguments;
// any other prompt gets an echo of itself.
import { readFile } from "node:fs/promises";
import { flushed } from "./output.mjs";
import { garbageLines } from "./garbage.mjs";
import { assistantMessage } from "./run.mjs";
import { slashCommands } from "./slash-commands.mjs";

// Gap between streamed pieces, so that a person watching sees them arrive.
const PACE_MS = 20;
const FLOOD_BATCH_LINES = 2000;

export function scenarioFor(prompt) {
  const match = /^\s*scenario:(\S+)\s*([\s\S]*)$/.exec(prompt);
  if (!match) return { play: echo, args: prompt };
  const [, name, args] = match;
  const play = Object.hasOwn(scenarios, name) ? scenarios[name] : unknownScenario(name);
  return { play, args: args.trim() };
}

// The session's turn number shows whether a "respond" continued the thread.
async function echo(run, prompt, session) {
  await run.status("thinking");
  const answer = `reply ${session.turns}: ${prompt}`;
  for (const piece of splitInto(answer, 3)) {
    await run.pause(PACE_MS);
    await run.text(piece);
  }
  await run.result(answer);
  await run.status("done");
}

const scenarios = {
  async stream(run, args) {
    const count = positiveCount(args, 5);
    await run.status("thinking");
    const pieces = Array.from({ length: count }, (_, index) => `piece ${index + 1} `);
    for (const piece of pieces) {
      await run.pause(PACE_MS);
      await run.text(piece);
    }
    await run.result(pieces.join(""));
    await run.status("done");
  },

  async "result-only"(run, args) {
    await run.status("thinking");
    await run.result(args || "the answer came only as a result");
    await run.status("done");
  },

  async "result-object"(run) {
    await run.status("thinking");
    await run.result({ answer: 42, files: ["a.ts", "b.ts"], done: true });
    await run.status("done");
  },

  async tool(run, args) {
    const { toolName, toolInput } = toolFrom(args, "Read", {
      file_path: "/home/user/project/src/main.ts",
    });
    await run.status("thinking");
    await run.assistant([
      { type: "text", text: `let me use ${toolName}` },
      toolUse(toolName, toolInput),
    ]);
    await run.status("tool_use");
    await run.status("done");
  },

  async permission(run, args) {
    const { toolName, toolInput } = toolFrom(args, "Bash", { command: "rm -rf build" });
    await run.status("thinking");
    const decision = await run.askPermission(toolName, toolInput);
    if (decision === "allow_once" || decision === "allow_always") {
      await run.status("tool_use");
      await run.assistant([toolUse(toolName, toolInput)]);
      await run.text("allowed");
    } else if (decision === "deny") {
      await run.text("denied");
    } else {
      await run.error(`unknown permission decision: ${JSON.stringify(decision)}`);
    }
    await run.status("done");
  },

  async error(run, args) {
    await run.status("thinking");
    await run.error(args || "the agent ran into an error");
    await run.status("done");
  },

  async commands(run, args) {
    await run.status("thinking");
    await run.send({
      type: "commands",
      id: run.threadId,
      commands: args === "empty" ? [] : slashCommands,
    });
    await run.text("commands sent");
    await run.status("done");
  },

  async "local-llm"(run, args) {
    await run.status("thinking");
    const answer = await run.invokeLocalLlm(args || "say hello in five words");
    if (typeof answer.text === "string") await run.text(answer.text);
    else
      await run.text(
        `local llm error: ${typeof answer.error === "string" ? answer.error : "no text and no error"}`,
      );
    await run.status("done");
  },

  async garbage(run) {
    await run.status("thinking");
    for (const line of garbageLines(run.threadId)) {
      await run.raw(line);
      await run.raw("\n");
    }
    await run.text("garbage survived");
    await run.status("done");
  },

  async crash(run) {
    await run.status("thinking");
    await run.text("about to crash");
    await flushed();
    process.kill(process.pid, "SIGKILL");
  },

  async hang(run) {
    await run.status("thinking");
    await run.until(new Promise(() => {}));
  },

  async flood(run, args) {
    const count = positiveCount(args, 10000);
    await run.status("thinking");
    for (let first = 0; first < count; first += FLOOD_BATCH_LINES) {
      const last = Math.min(first + FLOOD_BATCH_LINES, count);
      let batch = "";
      for (let index = first; index < last; index += 1) {
        batch += `${JSON.stringify(assistantMessage(run.threadId, [{ type: "text", text: `line ${index + 1}` }]))}\n`;
      }
      await run.raw(batch);
    }
    await run.status("done");
  },

  // Each status changes the thread's trace line ("working" / "thinking"), one at a time.
  async statuses(run, args) {
    const [count, gapMs] = args.split(/\s+/);
    await run.status("thinking");
    for (let index = 0; index < positiveCount(count, 10); index += 1) {
      await run.pause(positiveCount(gapMs, 100));
      await run.status(index % 2 === 0 ? "tool_use" : "thinking");
    }
    await run.status("done");
  },

  // A long answer as the agent streams one: the file's text in pieces of SIZE characters.
  async "stream-file"(run, args) {
    const [path, size, gapMs] = args.split(/\s+/);
    const text = await readFile(path, "utf8");
    await run.status("thinking");
    for (const piece of piecesOf(text, positiveCount(size, 2048))) {
      await run.pause(positiveCount(gapMs, 50));
      await run.text(piece);
    }
    await run.result(text);
    await run.status("done");
  },

  async stderr(run, args) {
    const count = positiveCount(args, 3);
    await run.status("thinking");
    for (let index = 1; index <= count; index += 1)
      process.stderr.write(`stand-in diagnostic ${index} of ${count}\n`);
    await run.text(`wrote ${count} lines to stderr`);
    await run.status("done");
  },
};

function unknownScenario(name) {
  return async (run) => {
    await run.error(`unknown scenario: ${name}`);
    await run.status("done");
  };
}

function toolUse(name, input) {
  return { type: "tool_use", id: "toolu_standin", name, input };
}

// Arguments "NAME {json input}"; either part may be left out.
function toolFrom(args, defaultName, defaultInput) {
  const braceAt = args.indexOf("{");
  const toolName = (braceAt < 0 ? args : args.slice(0, braceAt)).trim() || defaultName;
  if (braceAt < 0) return { toolName, toolInput: defaultInput };
  const toolInput = JSON.parse(args.slice(braceAt));
  if (typeof toolInput !== "object" || toolInput === null || Array.isArray(toolInput)) {
    throw new Error(`tool input must be a JSON object: ${args.slice(braceAt)}`);
  }
  return { toolName, toolInput };
}

function positiveCount(args, fallback) {
  const count = Number.parseInt(args, 10);
  return Number.isSafeInteger(count) && count > 0 ? count : fallback;
}

// Splits at code points, never inside a surrogate pair.
function splitInto(text, count) {
  return piecesOf(text, Math.max(1, Math.ceil(Array.from(text).length / count)));
}

function piecesOf(text, size) {
  const characters = Array.from(text);
  const pieces = [];
  for (let start = 0; start < characters.length; start += size)
    pieces.push(characters.slice(start, start + size).join(""));
  return pieces;
}
