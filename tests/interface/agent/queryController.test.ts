import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryController } from "../../../interface/agent/queryController";
import type { LiveMessage, PermissionDecision, QueryState } from "../../../interface/agent/types";
import type { RunStatus } from "../../../protocol/sidecarLines";
import { captureConsole, FakeHost } from "../fakes/fakeHost";
import { deferred } from "../../lib/deferred";
import { settle } from "../../lib/settle";

const fake = FakeHost.install();
let output: ReturnType<typeof captureConsole>;
const controllers: QueryController[] = [];
let trayStatuses: string[] = [];

beforeEach(() => {
  fake.reset();
  output = captureConsole();
});

afterEach(async () => {
  for (const controller of controllers.splice(0)) controller.tearDown();
  await settle();
  for (const child of fake.processes) if (child.alive) child.terminate();
  await settle();
  expect(fake.listening("process")).toBe(0);
  expect(fake.unexpected).toEqual([]);
  vi.restoreAllMocks();
});

const token = "account-token";

/** A controller started against a host whose model is not ready and whose home is /home/ada. */
function newController(): QueryController {
  fake
    .allowProcesses()
    .answer("local_llm_availability", "model_not_ready")
    .answer("path|home_dir", "/home/ada");
  trayStatuses = [];
  const controller = new QueryController({
    now: () => 1000,
    random: () => 0.25,
    trayStatus: (status) => trayStatuses.push(status),
  });
  controllers.push(controller);
  return controller;
}

async function startedController(): Promise<QueryController> {
  const controller = newController();
  await controller.start();
  await settle();
  return controller;
}

// ---- what the sidecar says ----

const status = (id: string, value: unknown) => ({ type: "status", id, status: value });
const assistant = (id: string, ...content: unknown[]) => ({
  type: "message",
  id,
  message: { type: "assistant", message: { content } },
});
const text = (value: string) => ({ type: "text", text: value });
const toolUse = (name: string, input: unknown) => ({ type: "tool_use", name, input });
const result = (id: string, value: unknown) => ({
  type: "message",
  id,
  message: { type: "result", result: value },
});
const permissionRequest = (
  id: string,
  permissionId: string,
  toolName: string,
  toolInput: unknown,
) => ({
  type: "permission_request",
  id,
  permissionId,
  toolName,
  toolInput,
});

// ---- what the controller holds and sends ----

const state = (
  status: RunStatus,
  messages: LiveMessage[] = [],
  pendingApproval: QueryState["pendingApproval"] = null,
): QueryState => ({ status, messages, pendingApproval });
const answer = (content: string): LiveMessage => ({ id: "msg-1000", type: "assistant", content });
const toolRow = (toolName: string, content: string): LiveMessage => ({
  id: "tool-1000-0.25",
  type: "tool_use",
  content,
  toolName,
});
const errorRow = (content: string): LiveMessage => ({ id: "err-1000", type: "error", content });
const query = (id: string, prompt: string) => ({
  type: "query",
  id,
  prompt,
  cwd: "/home/ada",
  sessionToken: token,
  proxyUrl: "http://127.0.0.1:8787",
  localLlmAvailability: "model_not_ready",
});
const permissionResponse = (id: string, permissionId: string, decision: string) => ({
  type: "permission_response",
  id,
  permissionId,
  decision,
});

type Step =
  | { from: unknown }
  | { line: string }
  | { submit: string; prompt?: string }
  | { decide: [string, string, PermissionDecision] }
  | { clear: string }
  | { abort: string };

interface Case {
  name: string;
  host?: (host: FakeHost) => void;
  steps: Step[];
  threads: [string, QueryState][];
  sent: unknown[];
  commands?: unknown[];
  tray?: string[];
}

const lsInput = { command: "ls", cwd: "/" };

const cases: Case[] = [
  {
    name: "a result after streamed answer text adds nothing",
    steps: [
      { submit: "t" },
      { from: assistant("t", text("streamed")) },
      { from: result("t", "final") },
    ],
    threads: [["t", state("thinking", [answer("streamed")])]],
    sent: [query("t", "hello")],
  },
  {
    name: "a result without streamed answer text becomes the answer",
    steps: [
      { submit: "t" },
      { from: assistant("t", toolUse("Read", {})) },
      { from: result("t", "final") },
    ],
    threads: [["t", state("thinking", [toolRow("Read", "{}"), answer("final")])]],
    sent: [query("t", "hello")],
  },
  {
    name: "a result that is an object is shown as its compact JSON",
    steps: [{ from: result("t", { files: ["a.ts"], count: 2 }) }],
    threads: [["t", state("idle", [answer('{"files":["a.ts"],"count":2}')])]],
    sent: [],
  },
  {
    name: "empty, false, zero and null results and a message without body store nothing",
    steps: [
      { from: result("t", "") },
      { from: result("t", false) },
      { from: result("t", 0) },
      { from: result("t", null) },
      { from: { type: "message", id: "t" } },
    ],
    threads: [],
    sent: [],
  },
  {
    name: "two text blocks and a tool use give one joined answer and then one tool row",
    steps: [
      {
        from: assistant(
          "t",
          text("Let me "),
          toolUse("Read", { file_path: "/a.ts", limit: { lines: 2 } }),
          text("look."),
        ),
      },
    ],
    threads: [
      [
        "t",
        state("idle", [
          answer("Let me look."),
          toolRow("Read", '{\n  "file_path": "/a.ts",\n  "limit": {\n    "lines": 2\n  }\n}'),
        ]),
      ],
    ],
    sent: [],
  },
  {
    name: "a tool input longer than 200 characters is stored cut at 200",
    steps: [{ from: assistant("t", toolUse("Bash", { command: "x".repeat(300) })) }],
    threads: [["t", state("idle", [toolRow("Bash", `{\n  "command": "${"x".repeat(184)}`)])]],
    sent: [],
  },
  {
    name: "an assistant message without content blocks adds nothing",
    steps: [
      {
        from: {
          type: "message",
          id: "t",
          message: { type: "assistant", message: { content: "hi" } },
        },
      },
    ],
    threads: [],
    sent: [],
  },
  {
    name: "after allow for the thread the same request is answered at once",
    steps: [
      { submit: "t" },
      { from: permissionRequest("t", "p1", "Bash", lsInput) },
      { decide: ["t", "p1", "allow_thread"] },
      { from: permissionRequest("t", "p2", "Bash", { command: "ls", cwd: "/" }) },
    ],
    threads: [["t", state("thinking")]],
    sent: [
      query("t", "hello"),
      permissionResponse("t", "p1", "allow_once"),
      permissionResponse("t", "p2", "allow_once"),
    ],
  },
  ...[
    ["another value", "Bash", { command: "ls -a", cwd: "/" }],
    ["the members in another order", "Bash", { cwd: "/", command: "ls" }],
    ["one more member", "Bash", { command: "ls", cwd: "/", timeout: 5 }],
    ["another tool", "Shell", lsInput],
  ].map(
    ([difference, toolName, toolInput]): Case => ({
      name: `after allow for the thread a request with ${String(difference)} shows the card`,
      steps: [
        { submit: "t" },
        { from: permissionRequest("t", "p1", "Bash", lsInput) },
        { decide: ["t", "p1", "allow_thread"] },
        { from: permissionRequest("t", "p2", toolName as string, toolInput) },
      ],
      threads: [
        [
          "t",
          state("thinking", [], { permissionId: "p2", toolName: toolName as string, toolInput }),
        ],
      ],
      sent: [query("t", "hello"), permissionResponse("t", "p1", "allow_once")],
    }),
  ),
  {
    name: "allow for the thread holds for that thread only",
    steps: [
      { from: permissionRequest("t", "p1", "Bash", lsInput) },
      { decide: ["t", "p1", "allow_thread"] },
      { from: permissionRequest("u", "p2", "Bash", lsInput) },
    ],
    threads: [
      ["t", state("idle")],
      ["u", state("idle", [], { permissionId: "p2", toolName: "Bash", toolInput: lsInput })],
    ],
    sent: [permissionResponse("t", "p1", "allow_once")],
  },
  {
    name: "allow for the thread with another permission id sends allow_once and records nothing",
    steps: [
      { from: permissionRequest("t", "p1", "Bash", lsInput) },
      { decide: ["t", "p9", "allow_thread"] },
      { from: permissionRequest("t", "p2", "Bash", lsInput) },
    ],
    threads: [
      ["t", state("idle", [], { permissionId: "p2", toolName: "Bash", toolInput: lsInput })],
    ],
    sent: [permissionResponse("t", "p9", "allow_once")],
  },
  ...(["deny", "allow_once", "allow_always"] as const).map(
    (decision): Case => ({
      name: `the decision ${decision} is sent as given and removes the card`,
      steps: [
        { from: permissionRequest("t", "p1", "Write", { path: "a" }) },
        { decide: ["t", "p1", decision] },
      ],
      threads: [["t", state("idle")]],
      sent: [permissionResponse("t", "p1", decision)],
    }),
  ),
  {
    name: "a later permission request replaces the pending one",
    steps: [
      { from: permissionRequest("t", "p1", "Bash", lsInput) },
      { from: permissionRequest("t", "p2", "Write", { path: "a" }) },
    ],
    threads: [
      ["t", state("idle", [], { permissionId: "p2", toolName: "Write", toolInput: { path: "a" } })],
    ],
    sent: [],
  },
  ...(
    [
      ["done", null],
      ["idle", null],
      ["thinking", { permissionId: "p1", toolName: "Bash", toolInput: lsInput }],
      ["awaiting_permission", { permissionId: "p1", toolName: "Bash", toolInput: lsInput }],
    ] as const
  ).map(
    ([value, pending]): Case => ({
      name: `a status ${value} ${pending ? "keeps" : "clears"} the pending approval and keeps the messages`,
      steps: [
        { from: assistant("t", text("checking")) },
        { from: permissionRequest("t", "p1", "Bash", lsInput) },
        { from: status("t", value) },
      ],
      threads: [["t", state(value, [answer("checking")], pending)]],
      sent: [],
      tray: [value],
    }),
  ),
  {
    name: "each known status goes to the tray, one the protocol does not know is dropped",
    steps: [
      { from: status("b", "thinking") },
      { from: status("a", "Compacting") },
      { from: status("b", "done") },
    ],
    threads: [["b", state("done")]],
    sent: [],
    tray: ["thinking", "done"],
  },
  {
    name: "a second submit in a live session sends respond and starts an empty run",
    steps: [
      { submit: "t", prompt: "one" },
      { from: assistant("t", text("first answer")) },
      { from: permissionRequest("t", "p1", "Bash", lsInput) },
      { from: status("t", "done") },
      { submit: "t", prompt: "two" },
    ],
    threads: [["t", state("thinking")]],
    sent: [query("t", "one"), { type: "respond", id: "t", response: "two" }],
    tray: ["done"],
  },
  {
    name: "clearQuery of a thread with a live session ends it, and the next submit opens a new one",
    steps: [{ submit: "t" }, { clear: "t" }, { submit: "t", prompt: "again" }],
    threads: [["t", state("thinking")]],
    sent: [query("t", "hello"), { type: "end_conversation", id: "t" }, query("t", "again")],
  },
  {
    name: "clearQuery of a thread without a live session sends nothing and drops its state",
    steps: [{ from: status("t", "done") }, { clear: "t" }],
    threads: [],
    sent: [],
    tray: ["done"],
  },
  {
    name: "a status for a cleared thread creates a fresh entry",
    steps: [
      { submit: "t" },
      { from: assistant("t", text("old")) },
      { clear: "t" },
      { from: status("t", "tool_use") },
    ],
    threads: [["t", state("tool_use")]],
    sent: [query("t", "hello"), { type: "end_conversation", id: "t" }],
    tray: ["tool_use"],
  },
  {
    name: "messages with the id init, an empty id or none change nothing, commands included",
    steps: [
      { from: status("init", "thinking") },
      { from: { type: "status", status: "thinking" } },
      { from: { type: "error", id: "", error: "boom" } },
      {
        from: {
          type: "commands",
          id: "init",
          commands: [{ name: "review", description: "review" }],
        },
      },
      { from: { type: "commands", commands: [{ name: "review", description: "review" }] } },
    ],
    threads: [],
    sent: [],
  },
  {
    name: "a commands list replaces the slash commands whatever the thread",
    steps: [
      { from: { type: "commands", id: "c", commands: [{ name: "old", description: "old one" }] } },
      {
        from: {
          type: "commands",
          id: "other",
          commands: [
            { name: "review", description: "review a change", argumentHint: "<pr>" },
            { name: "init", description: "" },
          ],
        },
      },
      { from: { type: "commands", id: "c", commands: "none" } },
    ],
    threads: [],
    sent: [],
    commands: [
      { name: "review", description: "review a change", argumentHint: "<pr>" },
      { name: "init", description: "" },
    ],
  },
  {
    name: "an error adds an error row and keeps the status",
    steps: [{ submit: "t" }, { from: { type: "error", id: "t", error: "rate limited" } }],
    threads: [["t", state("thinking", [errorRow("rate limited")])]],
    sent: [query("t", "hello")],
  },
  {
    name: "abort is sent and changes nothing here",
    steps: [{ submit: "t" }, { abort: "t" }],
    threads: [["t", state("thinking")]],
    sent: [query("t", "hello"), { type: "abort", id: "t" }],
  },
  {
    name: "values that are no message, unknown types and a status that is no text change nothing",
    steps: [
      { line: "[1,2]" },
      { line: '"status"' },
      { from: status("t", 3) },
      { from: { type: "progress", id: "t" } },
      { from: { type: "message", id: "t", message: { type: "system", subtype: "init" } } },
    ],
    threads: [],
    sent: [],
  },
  {
    name: "invoke_local_llm relays the prompt to the host and the text back",
    host: (host) => host.answer("local_llm_generate", "a summary"),
    steps: [{ from: { type: "invoke_local_llm", requestId: "r1", prompt: "summarise" } }],
    threads: [],
    sent: [{ type: "local_llm_result", requestId: "r1", text: "a summary" }],
  },
  {
    name: "invoke_local_llm relays the host's failure as the error",
    host: (host) =>
      host.on("local_llm_generate", () => {
        throw new Error("model not ready");
      }),
    steps: [
      { from: { type: "invoke_local_llm", requestId: "r2", prompt: "summarise", id: "init" } },
    ],
    threads: [],
    sent: [{ type: "local_llm_result", requestId: "r2", error: "model not ready" }],
  },
  {
    name: "invoke_local_llm with an empty prompt still asks the host",
    host: (host) => host.on("local_llm_generate", (args) => `echo:${String(args.prompt)}`),
    steps: [{ from: { type: "invoke_local_llm", requestId: "r3" } }],
    threads: [],
    sent: [{ type: "local_llm_result", requestId: "r3", text: "echo:" }],
  },
  {
    name: "invoke_local_llm without a request id is ignored",
    steps: [
      { from: { type: "invoke_local_llm", prompt: "summarise" } },
      { from: { type: "invoke_local_llm", requestId: "", prompt: "summarise" } },
    ],
    threads: [],
    sent: [],
  },
];

async function run(controller: QueryController, step: Step): Promise<void> {
  if ("from" in step) fake.child.send(step.from);
  else if ("line" in step) fake.child.stdout(step.line);
  else if ("submit" in step)
    await controller.submitQuery(step.submit, step.prompt ?? "hello", token);
  else if ("decide" in step) await controller.respondToPermission(...step.decide);
  else if ("clear" in step) controller.clearQuery(step.clear);
  else await controller.abort(step.abort);
  await settle();
}

describe("message sequences", () => {
  it.each(cases)("$name", async ({ host, steps, threads, sent, commands = [], tray = [] }) => {
    const controller = await startedController();
    host?.(fake);
    for (const step of steps) await run(controller, step);
    expect([...controller.queries]).toEqual(threads);
    expect(fake.child.messages()).toEqual(sent);
    expect(controller.availableCommands).toEqual(commands);
    expect(trayStatuses).toEqual(tray);
  });
});

describe("read-only members", () => {
  it("answer from the map in its order, with the default state for unknown and empty ids", async () => {
    const controller = await startedController();
    await controller.submitQuery("a", "hi", token);
    await settle();
    fake.child.send(status("b", "awaiting_permission"));
    fake.child.send(status("c", "done"));
    fake.child.send(status("d", "tool_use"));

    expect(controller.activeQueryIds).toEqual(["a", "b", "d"]);
    expect(controller.hasActiveQuery).toBe(true);
    expect(controller.hasActiveSession("a")).toBe(true);
    expect(controller.hasActiveSession("b")).toBe(false);
    expect(controller.hasActiveSession("")).toBe(false);
    expect(controller.getQueryState("nope")).toEqual(state("idle"));
    expect(controller.getQueryState("")).toEqual(state("idle"));
    expect(controller.queries.has("nope")).toBe(false);

    for (const id of ["a", "b", "d"]) fake.child.send(status(id, "done"));
    expect(controller.hasActiveQuery).toBe(false);
    expect(controller.activeQueryIds).toEqual([]);
  });
});

describe("subscribers", () => {
  it("hear each change once the task that made it is done, get a new map each time and keep untouched threads by reference", async () => {
    const controller = await startedController();
    fake.child.send(status("a", "thinking"));
    fake.child.send(status("b", "thinking"));
    await settle();
    const listener = vi.fn();
    const unsubscribe = controller.subscribe(listener);
    const before = controller.queries;
    const untouched = controller.getQueryState("a");

    fake.child.send(assistant("b", text("partial")));
    expect(listener).not.toHaveBeenCalled();
    await settle();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(controller.queries).not.toBe(before);
    expect(controller.getQueryState("a")).toBe(untouched);
    expect(before.get("b")).toEqual(state("thinking"));

    fake.child.send({ type: "commands", id: "x", commands: [] });
    await settle();
    expect(listener).toHaveBeenCalledTimes(2);

    const unchanged = controller.queries;
    fake.child.send(result("b", "final"));
    fake.child.send(result("c", ""));
    await settle();
    expect(listener).toHaveBeenCalledTimes(2);
    expect(controller.queries).toBe(unchanged);

    controller.clearQuery("a");
    controller.clearQuery("never-seen");
    await settle();
    expect(listener).toHaveBeenCalledTimes(3);
    expect(unchanged.has("a")).toBe(true);
    expect(controller.queries.has("a")).toBe(false);

    unsubscribe();
    fake.child.send(status("a", "done"));
    await settle();
    expect(listener).toHaveBeenCalledTimes(3);
  });

  it("hear a burst of messages once, and what was read during the burst stays as it was", async () => {
    const controller = await startedController();
    const listener = vi.fn(() => controller.getQueryState("t"));
    controller.subscribe(listener);
    const answers = (count: number) => Array.from({ length: count }, (_, n) => answer(`part ${n}`));

    for (const row of answers(3)) fake.child.send(assistant("t", text(row.content)));
    const midway = controller.getQueryState("t");
    const midwayMap = controller.queries;
    for (const row of answers(6).slice(3)) fake.child.send(assistant("t", text(row.content)));
    fake.child.send(status("u", "thinking"));
    const later = controller.getQueryState("t");
    fake.child.send(assistant("t", text("part 6")));
    await settle();

    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener).toHaveReturnedWith(state("idle", answers(7)));
    expect(midway).toEqual(state("idle", answers(3)));
    expect([...midwayMap]).toEqual([["t", state("idle", answers(3))]]);
    expect(later).toEqual(state("idle", answers(6)));
    expect([...controller.queries]).toEqual([
      ["t", state("idle", answers(7))],
      ["u", state("thinking")],
    ]);
  });
});

describe("status watchers", () => {
  it("see every status of a burst as it is taken, and each thread's removal", async () => {
    const controller = await startedController();
    fake.answer("process|write", null);
    const seen: string[] = [];
    const stop = controller.watchStatuses(() =>
      seen.push([...controller.queries].map(([id, { status }]) => `${id}:${status}`).join(" ")),
    );
    await controller.submitQuery("a", "hello", token);
    fake.child.send(status("a", "awaiting_permission"));
    fake.child.send(assistant("a", text("between")));
    fake.child.send(status("a", "tool_use"));
    fake.child.send(status("b", "thinking"));
    fake.child.send(status("a", "done"));
    controller.clearQuery("a");
    stop();
    fake.child.send(status("b", "done"));
    await settle();
    expect(seen).toEqual([
      "a:thinking",
      "a:awaiting_permission",
      "a:tool_use",
      "a:tool_use b:thinking",
      "a:done b:thinking",
      "b:thinking",
    ]);
  });
});

describe("start-up", () => {
  it("probes the model, starts the sidecar and logs each step", async () => {
    const controller = await startedController();
    expect(fake.argsOf("local_llm_availability")).toEqual([{}]);
    expect(fake.processes).toHaveLength(1);
    // The probe is not waited for, so its line may come anywhere among the others.
    const lines = output.lines("log").filter((line) => line.startsWith("[useClaudeQuery]"));
    expect(lines.filter((line) => !line.includes("availability"))).toEqual([
      "[useClaudeQuery] Spawning sidecar...",
      "[useClaudeQuery] Sidecar spawned successfully",
      "[useClaudeQuery] sidecarRef set, ready for queries",
    ]);
    expect(lines).toContain("[useClaudeQuery] local LLM availability: model_not_ready");
    fake.child.stderr("debugger attached");
    expect(output.lines("error")).toEqual(["[sidecar stderr] debugger attached"]);
    expect(controller.queries.size).toBe(0);
  });

  it("keeps unavailable_unknown when the availability probe fails", async () => {
    const controller = newController();
    fake.on("local_llm_availability", () => {
      throw new Error("bridge missing");
    });
    await controller.start();
    await settle();
    await controller.submitQuery("t", "hello", token);
    expect(fake.child.messages()).toEqual([
      { ...query("t", "hello"), localLlmAvailability: "unavailable_unknown" },
    ]);
    expect(output.lines("warn")).toContain(
      "[useClaudeQuery] availability probe failed: bridge missing",
    );
  });

  it("sends a warm token given while the sidecar starts once it runs, and a later one at once", async () => {
    const controller = newController();
    const resources = deferred();
    fake.on("path|resolve_resource", async (args) => {
      await resources.promise;
      return `/opt/kestul/${String(args.path)}`;
    });
    const started = controller.start();
    await controller.warmCommands("first");
    await controller.warmCommands("second");
    resources.resolve();
    await started;
    await settle();
    await controller.warmCommands("third");
    const warm = (sessionToken: string) => ({
      type: "warm_commands",
      sessionToken,
      proxyUrl: "http://127.0.0.1:8787",
    });
    expect(fake.child.messages()).toEqual([warm("second"), warm("third")]);
  });

  it("asks for a session started ahead, from a new sidecar when the last one died", async () => {
    const controller = await startedController();
    const prewarm = { type: "prewarm", sessionToken: token, proxyUrl: "http://127.0.0.1:8787" };
    await controller.prewarm(token);
    const first = fake.child;
    first.terminate(null, 9);
    await settle();
    await controller.prewarm(token);
    expect(fake.processes).toHaveLength(2);
    expect(first.messages()).toEqual([prewarm]);
    expect(fake.child.messages()).toEqual([prewarm]);
  });

  it("runs on without an agent when the sidecar cannot start, and never retries", async () => {
    const controller = newController();
    fake.on("process|spawn", () => {
      throw new Error("spawn failed");
    });
    await controller.start();
    await settle();
    expect(output.lines("error")).toEqual([
      "[useClaudeQuery] Failed to spawn sidecar: spawn failed",
    ]);

    await controller.submitQuery("t", "hello", token);
    await controller.warmCommands(token);
    await controller.prewarm(token);
    await controller.respondToPermission("t", "p1", "deny");
    await controller.abort("t");
    controller.clearQuery("t");
    await settle();
    expect(output.lines("error").slice(1)).toEqual([
      "[useClaudeQuery] No sidecar ref! Cannot send query.",
    ]);
    expect(controller.queries.size).toBe(0);
    expect(fake.argsOf("process|spawn")).toHaveLength(1);
  });
});

describe("when the sidecar ends", () => {
  const stopped = errorRow("the agent stopped unexpectedly");

  it("ends the runs that were going with an error row and leaves the others", async () => {
    const controller = await startedController();
    for (const id of ["a", "b", "c"]) await controller.submitQuery(id, "go", token);
    await settle();
    fake.child.send(assistant("a", text("working on it")));
    fake.child.send(permissionRequest("b", "p1", "Bash", lsInput));
    fake.child.send(status("b", "awaiting_permission"));
    fake.child.send(status("c", "done"));
    fake.child.terminate(null, 9);
    await settle();

    expect([...controller.queries]).toEqual([
      ["a", state("idle", [answer("working on it"), stopped])],
      ["b", state("idle", [stopped])],
      ["c", state("done")],
    ]);
    expect(controller.hasActiveSession("a")).toBe(false);
    expect(trayStatuses.at(-1)).toEqual("idle");
  });

  it("starts a new sidecar for the next submit, which opens a new session there", async () => {
    const controller = await startedController();
    await controller.submitQuery("a", "one", token);
    await settle();
    const first = fake.child;
    first.terminate(1, null);
    await settle();

    await controller.submitQuery("a", "two", token);
    await settle();
    expect(fake.processes).toHaveLength(2);
    expect(first.messages()).toEqual([query("a", "one")]);
    expect(fake.child.messages()).toEqual([query("a", "two")]);
    expect(controller.getQueryState("a")).toEqual(state("thinking"));
    expect(controller.hasActiveSession("a")).toBe(true);

    fake.child.send(status("a", "done"));
    expect(controller.getQueryState("a")).toEqual(state("done"));
  });

  it("starts one new sidecar for sends made while it starts", async () => {
    const controller = await startedController();
    fake.child.terminate(null, 9);
    await settle();
    await Promise.all([
      controller.submitQuery("a", "one", token),
      controller.warmCommands("fresh"),
    ]);
    await settle();
    expect(fake.processes).toHaveLength(2);
    expect(fake.child.messages()).toEqual([
      { type: "warm_commands", sessionToken: "fresh", proxyUrl: "http://127.0.0.1:8787" },
      query("a", "one"),
    ]);
  });

  it("opens no session for a submit whose process died while it waited", async () => {
    const controller = await startedController();
    const home = deferred();
    fake.on("path|home_dir", async () => {
      await home.promise;
      return "/home/ada";
    });
    const submitted = controller.submitQuery("a", "one", token);
    await settle();
    const dying = fake.child;
    dying.terminate(null, 9);
    home.resolve();
    await submitted;
    await settle();
    expect(dying.writes).toEqual([]);
    expect(controller.hasActiveSession("a")).toBe(false);
    expect(controller.getQueryState("a")).toEqual(state("idle", [stopped]));
  });

  it("tries again at the next submit when the new sidecar cannot start", async () => {
    const controller = await startedController();
    fake.child.terminate(null, 9);
    await settle();
    fake.on("process|spawn", () => {
      throw new Error("runtime missing");
    });
    await controller.submitQuery("a", "one", token);
    expect(output.lines("error")).toEqual([
      "[useClaudeQuery] Failed to spawn sidecar: runtime missing",
      "[useClaudeQuery] No sidecar ref! Cannot send query.",
    ]);
    expect(controller.queries.size).toBe(0);

    fake.allowProcesses();
    await controller.submitQuery("a", "two", token);
    await settle();
    expect(fake.processes).toHaveLength(2);
    expect(fake.child.messages()).toEqual([query("a", "two")]);
  });
});

describe("tear-down", () => {
  it("kills the sidecar, ignores what it still says and starts no other", async () => {
    const controller = await startedController();
    await controller.submitQuery("a", "one", token);
    await settle();
    const child = fake.child;
    controller.tearDown();
    expect(fake.argsOf("process|kill")).toEqual([{ pid: child.pid }]);
    child.send(status("a", "done"));
    await settle();
    expect(child.alive).toBe(false);
    expect(controller.getQueryState("a")).toEqual(state("thinking"));

    await controller.submitQuery("a", "two", token);
    expect(fake.processes).toHaveLength(1);
  });

  it("kills a sidecar whose start ends after tear-down", async () => {
    const controller = newController();
    const resources = deferred();
    fake.on("path|resolve_resource", async (args) => {
      await resources.promise;
      return `/opt/kestul/${String(args.path)}`;
    });
    const started = controller.start();
    controller.tearDown();
    resources.resolve();
    await started;
    await settle();
    expect(fake.argsOf("process|kill")).toEqual([{ pid: fake.child.pid }]);
    expect(fake.child.alive).toBe(false);
  });
});
