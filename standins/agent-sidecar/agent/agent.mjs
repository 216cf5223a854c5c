// Routes the messages the app sends: one session per thread id, at most one
// run per thread at a time.
import { note, sendMessage } from "./output.mjs";
import { Run, RunCancelled } from "./run.mjs";
import { scenarioFor } from "./scenarios.mjs";
import { slashCommands } from "./slash-commands.mjs";
import { Waiters } from "./waiters.mjs";

export class Agent {
  #sessions = new Map();
  #runs = new Map();
  #waiters = { permissions: new Waiters(), localLlmResults: new Waiters() };
  #cliProblem;

  // cliProblem: why the agent program cannot run, or null when it can.
  constructor(cliProblem) {
    this.#cliProblem = cliProblem;
  }

  handle(message) {
    switch (message.type) {
      case "query":
        return this.#query(message);
      case "respond":
        return this.#respond(message);
      case "abort":
        return this.#abort(message);
      case "permission_response":
        return this.#settle(this.#waiters.permissions, message.permissionId, message.decision);
      case "local_llm_result":
        return this.#settle(this.#waiters.localLlmResults, message.requestId, message);
      case "warm_commands":
        return this.#warmCommands();
      case "prewarm":
        // Scripted runs need no session started ahead; the transcript shows the request.
        return undefined;
      case "end_conversation":
        return this.#endConversation(message);
      default:
        return note(`ignoring message of type ${JSON.stringify(message.type)}`);
    }
  }

  #query({ id, prompt, cwd, sessionToken, proxyUrl, localLlmAvailability }) {
    if (!validThreadId(id)) return;
    this.#sessions.set(id, { turns: 0, cwd, sessionToken, proxyUrl, localLlmAvailability });
    this.#start(id, textOf(prompt));
  }

  #respond({ id, response }) {
    if (!validThreadId(id)) return;
    this.#start(id, textOf(response));
  }

  #abort({ id }) {
    if (!validThreadId(id)) return;
    this.#cancelRun(id);
    sendMessage({ type: "status", id, status: "idle" });
  }

  #settle(waiters, key, value) {
    if (!waiters.settle(key, value)) note(`nobody waits for ${JSON.stringify(key)}`);
  }

  #warmCommands() {
    if (this.#cliProblem) return note(`no commands: ${this.#cliProblem}`);
    sendMessage({ type: "commands", id: "commands", commands: slashCommands });
  }

  #endConversation({ id }) {
    if (!validThreadId(id)) return;
    this.#cancelRun(id);
    this.#sessions.delete(id);
  }

  // A newer prompt for a thread replaces the run still going there.
  async #start(threadId, prompt) {
    this.#cancelRun(threadId);
    const run = new Run(threadId, this.#waiters);
    this.#runs.set(threadId, run);
    try {
      await this.#play(run, prompt);
    } catch (error) {
      if (!(error instanceof RunCancelled)) await ignoringCancel(failRun(run, error.message));
    } finally {
      if (this.#runs.get(threadId) === run) this.#runs.delete(threadId);
    }
  }

  #play(run, prompt) {
    const session = this.#sessions.get(run.threadId);
    if (this.#cliProblem) return failRun(run, this.#cliProblem);
    if (!session) return failRun(run, "no live session for this thread; send a query first");
    session.turns += 1;
    const { play, args } = scenarioFor(prompt);
    return play(run, args, session);
  }

  #cancelRun(threadId) {
    this.#runs.get(threadId)?.cancel();
    this.#runs.delete(threadId);
  }
}

async function failRun(run, reason) {
  await run.error(reason);
  await run.status("done");
}

// A run cancelled while it reports its own failure just stops.
function ignoringCancel(promise) {
  return promise.catch((error) => {
    if (!(error instanceof RunCancelled)) throw error;
  });
}

function validThreadId(id) {
  if (typeof id === "string" && id !== "") return true;
  note(`ignoring message without a thread id: ${JSON.stringify(id)}`);
  return false;
}

function textOf(value) {
  return typeof value === "string" ? value : "";
}
