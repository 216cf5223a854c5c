import type {
  CanUseTool,
  Options,
  PermissionResult,
  Query,
  SDKMessage,
  SDKUserMessage,
} from "@anthropic-ai/claude-agent-sdk";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LocalLlmAvailability, SidecarReport } from "../../protocol/sidecarLines";
import type { QueryStarter } from "../../sidecar/agentSession";
import { InputQueue } from "../../sidecar/inputQueue";
import { LocalModelRelay, localModelToolName } from "../../sidecar/localModel";
import { Log } from "../../sidecar/output";
import type { SessionSettings } from "../../sidecar/sessionSettings";
import { Sidecar } from "../../sidecar/sidecar";
import { settle } from "../lib/settle";
import { assistant, failedResult, result, text } from "./sdkMessages";

/** One started agent program: what it was given, and the messages it is made to say. */
class FakeAgent {
  readonly said = new InputQueue<SDKMessage>();
  readonly prompts: string[] = [];
  interrupts = 0;
  closed = false;

  constructor(
    readonly options: Options,
    prompt: AsyncIterable<SDKUserMessage>,
  ) {
    void (async () => {
      for await (const message of prompt) this.prompts.push(String(message.message.content));
    })();
  }

  get canUseTool(): CanUseTool {
    return this.options.canUseTool!;
  }

  asQuery(): Query {
    return {
      [Symbol.asyncIterator]: () => this.said[Symbol.asyncIterator](),
      supportedCommands: async () => [
        { name: "compact", description: "Summarise", argumentHint: "<how>" },
        { name: "usage", description: "Show usage", argumentHint: "" },
      ],
      interrupt: async () => {
        this.interrupts += 1;
        return undefined;
      },
      close: () => {
        this.closed = true;
        this.said.end();
      },
    } as unknown as Query;
  }
}

const settings: SessionSettings = {
  cwd: "/home/u",
  sessionToken: "kst-1",
  proxyUrl: "http://127.0.0.1:8787",
  localLlmAvailability: "unavailable_unknown",
};

const spareIdleMs = 600_000;

function sidecar() {
  const sent: SidecarReport[] = [];
  const logged: string[] = [];
  const agents: FakeAgent[] = [];
  const output = { send: (message: SidecarReport) => sent.push(message) };
  const log = new Log((line) => logged.push(line));
  const relay = new LocalModelRelay(output, log);
  const startQuery: QueryStarter = ({ prompt, options }) => {
    const agent = new FakeAgent(options, prompt);
    agents.push(agent);
    return agent.asQuery();
  };
  const instance = new Sidecar({
    output,
    log,
    defaultCwd: "/home/u",
    spareIdleMs,
    startQuery,
    runtime: {
      cliPath: "/opt/kestul/resources/claude-code/claude",
      configDir: "/data/agent",
      inherited: {},
      relay,
      onStderr: (line) => log.note(line),
    },
  });
  const ask = (id: string, prompt: string, given: Partial<SessionSettings> = {}) =>
    instance.handle({ type: "query", id, prompt, ...settings, ...given });
  return { sidecar: instance, sent, logged, agents, ask, relay };
}

const stopped = failedResult("error_during_execution", ["interrupted"]);
const ofThread = (sent: SidecarReport[], id: string) =>
  sent.filter((message) => "id" in message && message.id === id);

describe("the sidecar", () => {
  it("answers warm_commands from a session started ahead, which the next thread then takes", async () => {
    const { sidecar: instance, sent, agents, ask } = sidecar();
    instance.handle({ type: "warm_commands", sessionToken: "kst-1", proxyUrl: settings.proxyUrl });
    await settle();
    expect(sent).toEqual([
      {
        type: "commands",
        id: "commands",
        commands: [
          { name: "compact", description: "Summarise", argumentHint: "<how>" },
          { name: "usage", description: "Show usage" },
        ],
      },
    ]);
    ask("t1", "hello");
    await settle();
    expect(agents).toHaveLength(1);
    expect(agents[0]!.prompts).toEqual(["hello"]);
    expect(agents[0]!.options).toMatchObject({
      cwd: "/home/u",
      permissionMode: "default",
      settingSources: [],
      pathToClaudeCodeExecutable: "/opt/kestul/resources/claude-code/claude",
    });
  });

  it("starts a fresh session when the spare was started for another account", async () => {
    const { sidecar: instance, agents, ask } = sidecar();
    instance.handle({
      type: "warm_commands",
      sessionToken: "kst-old",
      proxyUrl: settings.proxyUrl,
    });
    ask("t1", "hello");
    await settle();
    expect(agents).toHaveLength(2);
    expect(agents[0]!.closed).toBe(true);
    expect(agents[1]!.prompts).toEqual(["hello"]);
    expect(agents[1]!.options.env).toMatchObject({ ANTHROPIC_AUTH_TOKEN: "kst-1" });
  });

  it.each<[LocalLlmAvailability, boolean]>([
    ["device_not_eligible", true],
    ["available", false],
  ])(
    "a thread whose on-device model is %s takes the spare started without it: %s",
    async (availability, taken) => {
      const { sidecar: instance, agents, ask } = sidecar();
      instance.handle({ type: "prewarm", sessionToken: "kst-1", proxyUrl: settings.proxyUrl });
      ask("t1", "hello", { localLlmAvailability: availability });
      await settle();
      expect(agents[0]!.closed).toBe(!taken);
      expect(agents.at(-1)!.prompts).toEqual(["hello"]);
      expect(agents.at(-1) === agents[0]).toBe(taken);
    },
  );

  it("reports a run under its thread, and starts a spare once the first answer is in", async () => {
    const { sent, agents, ask, sidecar: instance } = sidecar();
    ask("t1", "hello");
    agents[0]!.said.push(assistant([text("hi")]));
    agents[0]!.said.push(result("hi"));
    await settle();
    expect(ofThread(sent, "t1").map((message) => message.type)).toEqual([
      "status",
      "message",
      "message",
      "status",
    ]);
    expect(agents).toHaveLength(2);
    instance.handle({ type: "respond", id: "t1", response: "more" });
    await settle();
    expect(agents[0]!.prompts).toEqual(["hello", "more"]);
    ask("t2", "next thread");
    await settle();
    expect(agents[1]!.prompts).toEqual(["next thread"]);
  });

  it("puts tool uses before the person and answers the program as decided", async () => {
    const { sidecar: instance, sent, agents, ask } = sidecar();
    ask("t1", "clean up");
    const signal = new AbortController().signal;
    const asked = agents[0]!.canUseTool(
      "Bash",
      { command: "make clean" },
      {
        signal,
        toolUseID: "toolu_1",
        requestId: "r1",
        suggestions: [
          {
            type: "addRules",
            rules: [{ toolName: "Bash", ruleContent: "make clean" }],
            behavior: "allow",
            destination: "projectSettings",
          },
        ],
      },
    );
    const request = sent.find((message) => message.type === "permission_request")!;
    expect(request).toMatchObject({
      id: "t1",
      toolName: "Bash",
      toolInput: { command: "make clean" },
    });
    expect(sent.at(-1)).toEqual({ type: "status", id: "t1", status: "awaiting_permission" });
    instance.handle({
      type: "permission_response",
      id: "t1",
      permissionId: (request as { permissionId: string }).permissionId,
      decision: "allow_always",
    });
    await expect(asked).resolves.toEqual({
      behavior: "allow",
      updatedPermissions: [
        {
          type: "addRules",
          rules: [{ toolName: "Bash", ruleContent: "make clean" }],
          behavior: "allow",
          destination: "session",
        },
      ],
    });
    expect(sent.at(-1)).toEqual({ type: "status", id: "t1", status: "tool_use" });
  });

  it("lets the agent use the on-device model without asking, and relays its requests", async () => {
    const { sidecar: instance, sent, agents, ask, relay } = sidecar();
    ask("t1", "summarise");
    const allowed: PermissionResult | null = await agents[0]!.canUseTool(
      localModelToolName,
      { prompt: "p" },
      { signal: new AbortController().signal, toolUseID: "toolu_2", requestId: "r2" },
    );
    expect(allowed).toEqual({ behavior: "allow" });
    expect(Object.keys(agents[0]!.options.mcpServers ?? {})).toEqual(["local_llm"]);

    // What the server's tool does with a call.
    const answer = relay.generate("write a haiku");
    const invoke = sent.at(-1) as { type: string; requestId: string; prompt: string };
    expect(invoke).toMatchObject({ type: "invoke_local_llm", prompt: "write a haiku" });
    instance.handle({ type: "local_llm_result", requestId: invoke.requestId, error: "no model" });
    await expect(answer).resolves.toEqual({ error: "no model" });
  });

  it("stops a run that is going, and ends one that is not", async () => {
    const { sidecar: instance, sent, agents, ask } = sidecar();
    ask("t1", "hang");
    instance.handle({ type: "abort", id: "t1" });
    expect(agents[0]!.interrupts).toBe(1);
    agents[0]!.said.push(stopped);
    await settle();
    expect(ofThread(sent, "t1")).toEqual([
      { type: "status", id: "t1", status: "thinking" },
      { type: "status", id: "t1", status: "done" },
    ]);
    instance.handle({ type: "abort", id: "t9" });
    expect(ofThread(sent, "t9")).toEqual([{ type: "status", id: "t9", status: "done" }]);
  });

  it("repeats a stop that found nothing to interrupt until the run has ended", async () => {
    vi.useFakeTimers();
    try {
      const { sidecar: instance, agents, ask } = sidecar();
      ask("t1", "hang");
      instance.handle({ type: "abort", id: "t1" });
      await vi.advanceTimersByTimeAsync(450);
      expect(agents[0]!.interrupts).toBe(3);
      agents[0]!.said.push(stopped);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(agents[0]!.interrupts).toBe(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("tells a thread whose session is gone, and ends a session on end_conversation", async () => {
    const { sidecar: instance, sent, agents, ask } = sidecar();
    ask("t1", "hello");
    instance.handle({ type: "end_conversation", id: "t1" });
    expect(agents[0]!.closed).toBe(true);
    instance.handle({ type: "respond", id: "t1", response: "more" });
    expect(ofThread(sent, "t1").slice(-2)).toEqual([
      {
        type: "error",
        id: "t1",
        error: "the agent's session for this thread has ended — ask again in a new thread",
      },
      { type: "status", id: "t1", status: "done" },
    ]);
  });

  it("ends a run with an error when the agent's program dies under it", async () => {
    const { sent, agents, ask } = sidecar();
    ask("t1", "hello");
    agents[0]!.said.end();
    await settle();
    expect(ofThread(sent, "t1").slice(1)).toEqual([
      { type: "error", id: "t1", error: "the agent stopped unexpectedly" },
      { type: "status", id: "t1", status: "done" },
    ]);
  });

  it("never writes an account token it was given to its log", () => {
    const { logged, ask, sidecar: instance } = sidecar();
    ask("t1", "hello", { sessionToken: "kst-secret" });
    instance.handle({
      type: "permission_response",
      id: "t1",
      permissionId: "kst-secret",
      decision: "deny",
    });
    expect(logged.join("")).toContain("***");
    expect(logged.join("")).not.toContain("kst-secret");
  });
});

describe("the spare session", () => {
  const warm = {
    type: "warm_commands",
    sessionToken: "kst-1",
    proxyUrl: settings.proxyUrl,
  } as const;
  const prewarm = { type: "prewarm", sessionToken: "kst-1", proxyUrl: settings.proxyUrl } as const;
  const released = "[sidecar] closed the spare session, unused for 600 s\n";

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("is closed once unused for the idle time, and says so once", async () => {
    const { sidecar: instance, agents, logged } = sidecar();
    instance.handle(prewarm);
    await vi.advanceTimersByTimeAsync(spareIdleMs - 1);
    expect(agents[0]!.closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(agents[0]!.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(spareIdleMs * 3);
    expect(logged.filter((line) => line === released)).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([warm, prewarm])(
    "starts its idle time over on $type, without starting another",
    async (message) => {
      const { sidecar: instance, sent, agents } = sidecar();
      instance.handle(warm);
      await vi.advanceTimersByTimeAsync(spareIdleMs * 0.75);
      sent.length = 0;
      instance.handle(message);
      await vi.advanceTimersByTimeAsync(spareIdleMs * 0.75);
      expect(agents).toHaveLength(1);
      expect(agents[0]!.closed).toBe(false);
      await vi.advanceTimersByTimeAsync(spareIdleMs * 0.25);
      expect(agents[0]!.closed).toBe(true);
      // Only warm_commands asks for the commands again; a prewarm answers nothing.
      expect(sent.map((line) => line.type)).toEqual(
        message.type === "warm_commands" ? ["commands"] : [],
      );
    },
  );

  it("is not closed under the thread that took it, and the spare after its first run goes in time", async () => {
    const { sidecar: instance, agents, ask } = sidecar();
    instance.handle(prewarm);
    await vi.advanceTimersByTimeAsync(spareIdleMs / 2);
    ask("t1", "hello");
    agents[0]!.said.push(result("hi"));
    await vi.advanceTimersByTimeAsync(spareIdleMs - 1);
    expect(agents).toHaveLength(2);
    expect(agents.map((agent) => agent.closed)).toEqual([false, false]);
    await vi.advanceTimersByTimeAsync(1);
    expect(agents.map((agent) => agent.closed)).toEqual([false, true]);
    instance.handle({ type: "respond", id: "t1", response: "more" });
    await vi.advanceTimersByTimeAsync(0);
    expect(agents[0]!.prompts).toEqual(["hello", "more"]);
  });

  it("starts again on the next prewarm once closed, and the next thread takes it", async () => {
    const { sidecar: instance, agents, ask } = sidecar();
    instance.handle(warm);
    await vi.advanceTimersByTimeAsync(spareIdleMs);
    expect(agents[0]!.closed).toBe(true);
    instance.handle(prewarm);
    instance.handle(prewarm);
    expect(agents).toHaveLength(2);
    ask("t1", "hello");
    await vi.advanceTimersByTimeAsync(spareIdleMs);
    expect(agents).toHaveLength(2);
    expect(agents[1]!.closed).toBe(false);
    expect(agents[1]!.prompts).toEqual(["hello"]);
  });

  it("is forgotten, timer and all, when its program ends by itself", async () => {
    const { sidecar: instance, agents } = sidecar();
    instance.handle(prewarm);
    agents[0]!.said.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.getTimerCount()).toBe(0);
    instance.handle(prewarm);
    expect(agents).toHaveLength(2);
  });
});
