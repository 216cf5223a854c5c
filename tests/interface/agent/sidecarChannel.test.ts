import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { spawnSidecar, type SidecarChannel } from "../../../interface/agent/sidecarChannel";
import type { PageRequest } from "../../../protocol/sidecarLines";
import { captureConsole, FakeHost } from "../fakes/fakeHost";
import { settle } from "../../lib/settle";

const fake = FakeHost.install();
let output: ReturnType<typeof captureConsole>;

beforeEach(() => {
  fake.reset();
  output = captureConsole();
});

afterEach(async () => {
  // Every test ends its child, so the page stops listening for process events.
  for (const child of fake.processes) if (child.alive) child.terminate();
  await settle();
  expect(fake.listening("process")).toBe(0);
  expect(fake.unexpected).toEqual([]);
  vi.restoreAllMocks();
});

async function openChannel(): Promise<SidecarChannel> {
  fake.allowProcesses();
  return spawnSidecar();
}

describe("spawnSidecar", () => {
  it("starts the runtime with the sidecar script and the agent's program path", async () => {
    const channel = await openChannel();
    expect(fake.argsOf("path|resolve_resource")).toEqual([
      { path: "resources/sidecar.mjs" },
      { path: "resources/claude-code/claude" },
    ]);
    expect(fake.argsOf("process|spawn")).toEqual([
      {
        program: "binaries/runtime",
        args: ["/opt/kestul/resources/sidecar.mjs"],
        env: { KESTUL_CLAUDE_CLI_PATH: "/opt/kestul/resources/claude-code/claude" },
      },
    ]);
    expect(channel.pid).toBe(fake.child.pid);
    expect(output.lines("log")).toEqual([
      "[ipc] About to spawn sidecar...",
      `[ipc] Sidecar spawned, pid: ${channel.pid}`,
    ]);
  });

  it.each([
    ["the spawn", "process|spawn", "spawn failed: no runtime", ["[ipc] About to spawn sidecar..."]],
    ["resolving a resource", "path|resolve_resource", "path escapes the resource directory", []],
  ])("passes a failure of %s to the caller", async (_, cmd, text, logs) => {
    fake.allowProcesses().on(cmd, () => {
      throw new Error(text);
    });
    await expect(spawnSidecar()).rejects.toThrow(text);
    expect(output.lines("log")).toEqual(logs);
  });
});

describe("standard output", () => {
  it.each([
    ["a plain line", '{"type":"status","id":"t"}', [{ type: "status", id: "t" }], []],
    ["surrounding white space", '  \t{"type":"x"}  ', [{ type: "x" }], []],
    ["a JSON value that is no object", "42", [42], []],
    ["an empty line", "", [], []],
    ["a white-space-only line", " \t ", [], []],
    ["two objects on one line", '{"a":1}{"b":2}', [], ['[ipc] Non-JSON stdout: {"a":1}{"b":2}']],
    ["text that is not JSON", "  starting up  ", [], ["[ipc] Non-JSON stdout: starting up"]],
  ])("%s", async (_, line, messages, warnings) => {
    const channel = await openChannel();
    const received: unknown[] = [];
    channel.onMessage((message) => received.push(message));
    fake.child.stdout(line);
    expect(received).toEqual(messages);
    expect(output.lines("warn")).toEqual(warnings);
    expect(output.lines("log")).toContain(`[ipc] stdout raw: ${line}`);
  });

  it("logs each parsed value as compact JSON", async () => {
    const channel = await openChannel();
    channel.onMessage(() => undefined);
    fake.child.stdout('{ "type" : "message",  "message": { "result": [1, 2] } }');
    expect(output.lines("log")).toContain(
      '[ipc] parsed JSON: {"type":"message","message":{"result":[1,2]}}',
    );
  });

  it("calls the handlers in order; a failing one stops the rest for that line only", async () => {
    const channel = await openChannel();
    const calls: string[] = [];
    channel.onMessage((message) => calls.push(`first ${JSON.stringify(message)}`));
    channel.onMessage((message) => {
      if ((message as { fail?: boolean }).fail) throw new Error("handler broke");
      calls.push(`second ${JSON.stringify(message)}`);
    });
    channel.onMessage((message) => calls.push(`third ${JSON.stringify(message)}`));

    fake.child.stdout('{"fail":true}');
    fake.child.stdout('{"n":2}');
    expect(calls).toEqual([
      'first {"fail":true}',
      'first {"n":2}',
      'second {"n":2}',
      'third {"n":2}',
    ]);
    expect(output.lines("warn")).toEqual(['[ipc] Non-JSON stdout: {"fail":true}']);
  });

  it("logs and drops lines that arrive before a handler is registered", async () => {
    const channel = await openChannel();
    fake.child.send({ type: "early" });
    const received: unknown[] = [];
    channel.onMessage((message) => received.push(message));
    fake.child.send({ type: "late" });
    expect(received).toEqual([{ type: "late" }]);
    expect(output.lines("log")).toContain('[ipc] stdout raw: {"type":"early"}');
  });
});

describe("standard error, errors and termination", () => {
  it("warns with each standard-error line and hands it to the error handlers", async () => {
    const channel = await openChannel();
    const texts: string[] = [];
    const messages = vi.fn();
    channel.onError((text) => texts.push(text));
    channel.onMessage(messages);
    fake.child.stderr("warming up");
    expect(texts).toEqual(["warming up"]);
    expect(output.lines("warn")).toEqual(["[ipc] stderr: warming up"]);
    expect(messages).not.toHaveBeenCalled();
  });

  it("logs a command error and calls no handler", async () => {
    const channel = await openChannel();
    const handler = vi.fn();
    channel.onMessage(handler);
    channel.onError(handler);
    channel.onClose(handler);
    fake.child.fail("read failed");
    expect(output.lines("error")).toEqual(["[ipc] sidecar command error: read failed"]);
    expect(handler).not.toHaveBeenCalled();
  });

  it("runs the close handlers once, then sends reach nothing and kill does nothing", async () => {
    const channel = await openChannel();
    const closes: string[] = [];
    channel.onClose(() => closes.push("first"));
    channel.onClose(() => closes.push("second"));
    fake.child.terminate(1, null);
    expect(closes).toEqual(["first", "second"]);
    expect(output.lines("log")).toContain('[ipc] sidecar process closed: {"code":1,"signal":null}');

    await expect(channel.send({ type: "abort", id: "t" })).resolves.toBeUndefined();
    channel.kill();
    await settle();
    expect(fake.argsOf("process|write")).toEqual([]);
    expect(fake.argsOf("process|kill")).toEqual([]);
    expect(fake.listening("process")).toBe(0);
    expect(closes).toHaveLength(2);
  });
});

describe("send and kill", () => {
  it.each<[string, PageRequest, string]>([
    [
      "a query with the account token",
      {
        type: "query",
        id: "t",
        prompt: "hi",
        cwd: "/h",
        sessionToken: "secret-token",
        proxyUrl: "http://x",
        localLlmAvailability: "available",
      },
      '{"type":"query","id":"t","prompt":"hi","cwd":"/h","sessionToken":"***","proxyUrl":"http://x","localLlmAvailability":"available"}',
    ],
    [
      "a message without a token",
      { type: "respond", id: "t", response: "line one\nline two" },
      '{"type":"respond","id":"t","response":"line one\\nline two"}',
    ],
  ])("writes %s as one line and logs it with the token masked", async (_, message, logged) => {
    const channel = await openChannel();
    await channel.send(message);
    expect(fake.child.writes).toEqual([`${JSON.stringify(message)}\n`]);
    expect(fake.child.messages()).toEqual([message]);
    expect(output.lines("log")).toContain(`[ipc] Writing to stdin: ${logged}`);
    expect(output.lines("log").join("\n")).not.toContain("secret-token");
  });

  it("keeps the order of sends under way at once", async () => {
    const channel = await openChannel();
    await Promise.all([1, 2, 3].map((n) => channel.send({ type: "abort", id: `t${n}` })));
    expect(fake.child.messages()).toEqual([
      { type: "abort", id: "t1" },
      { type: "abort", id: "t2" },
      { type: "abort", id: "t3" },
    ]);
  });

  it("passes a failed write of a running child to the caller", async () => {
    const channel = await openChannel();
    fake.on("process|write", () => {
      throw new Error("Broken pipe");
    });
    await expect(channel.send({ type: "abort", id: "t" })).rejects.toThrow("Broken pipe");
  });

  it("asks the host to kill the child and reports no failure of its own", async () => {
    const channel = await openChannel();
    const closed = vi.fn();
    channel.onClose(closed);
    channel.kill();
    expect(fake.argsOf("process|kill")).toEqual([{ pid: channel.pid }]);
    await settle();
    expect(closed).toHaveBeenCalledTimes(1);

    const second = await openChannel();
    fake.on("process|kill", () => {
      throw new Error("no such process");
    });
    second.kill();
    await settle();
    expect(output.lines("error")).toEqual([]);
  });
});
