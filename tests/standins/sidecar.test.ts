import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import {
  cliPlaceholder,
  parseObject,
  SidecarProcess,
  summarize,
  threadQuery,
  type Message,
} from "./sidecar-process";

let sidecar: SidecarProcess;
afterEach(async () => sidecar?.stop());

const runOf = (messages: Message[]) => messages.flatMap(summarize);

describe("stand-in sidecar start-up", () => {
  it("says it is up under the id the app ignores", async () => {
    sidecar = await SidecarProcess.start();
    expect(sidecar.messages()[0]).toEqual({ type: "status", id: "init", status: "idle" });
  });

  it.each([
    ["unset", {}],
    ["pointing at nothing", { KESTUL_CLAUDE_CLI_PATH: "/nonexistent/cli.js" }],
    ["pointing at a directory", { KESTUL_CLAUDE_CLI_PATH: tmpdir() }],
  ])("reports an error when KESTUL_CLAUDE_CLI_PATH is %s, and fails every run", async (_, env) => {
    sidecar = await SidecarProcess.start(env);
    expect(sidecar.messages()[0]).toEqual({
      type: "error",
      id: "init",
      error: expect.stringMatching(/KESTUL_CLAUDE_CLI_PATH/),
    });
    const run = await sidecar.exchange(threadQuery("t1", "hello"));
    expect(run.map((m) => m.type)).toEqual(["error", "status"]);
    expect(run[0]!.error).toMatch(/KESTUL_CLAUDE_CLI_PATH/);
    expect(run[1]!.status).toBe("done");
  });

  it("exits with status 0 when its standard input closes, even mid-run", async () => {
    sidecar = await SidecarProcess.start();
    const from = sidecar.stdout.lines.length;
    sidecar.send(threadQuery("t1", "scenario:hang"));
    await sidecar.waitForMessage((m) => m.id === "t1" && m.status === "thinking", from);
    sidecar.child.stdin.end();
    expect(await sidecar.exited).toEqual({ code: 0, signal: null });
  });
});

describe("stand-in sidecar sessions", () => {
  it("echoes a prompt in streamed pieces, then the result, and counts turns per thread", async () => {
    sidecar = await SidecarProcess.start();
    const first = await sidecar.exchange(threadQuery("t1", "hello there"));
    expect(runOf(first)[0]).toBe("status:thinking");
    expect(runOf(first).slice(-2)).toEqual(["result:reply 1: hello there", "status:done"]);
    const pieces = first.filter((m) => m.type === "message" && m.message.type === "assistant");
    expect(pieces.length).toBeGreaterThan(1);
    expect(pieces.map((m) => m.message.message.content[0].text).join("")).toBe(
      "reply 1: hello there",
    );

    const second = await sidecar.exchange({ type: "respond", id: "t1", response: "and again" });
    expect(runOf(second).slice(-2)).toEqual(["result:reply 2: and again", "status:done"]);

    const other = await sidecar.exchange(threadQuery("t2", "elsewhere"));
    expect(runOf(other).slice(-2)).toEqual(["result:reply 1: elsewhere", "status:done"]);
  });

  it("forgets a thread on end_conversation and starts afresh on the next query", async () => {
    sidecar = await SidecarProcess.start();
    await sidecar.exchange(threadQuery("t1", "one"));
    sidecar.send({ type: "end_conversation", id: "t1" });
    expect(runOf(await sidecar.exchange({ type: "respond", id: "t1", response: "two" }))).toEqual([
      "error:no live session for this thread; send a query first",
      "status:done",
    ]);
    expect(runOf(await sidecar.exchange(threadQuery("t1", "three"))).at(-2)).toBe(
      "result:reply 1: three",
    );
  });

  it("answers an abort with status idle and plays nothing more of that run", async () => {
    sidecar = await SidecarProcess.start();
    const from = sidecar.stdout.lines.length;
    sidecar.send(threadQuery("t1", "scenario:hang"));
    await sidecar.waitForMessage((m) => m.id === "t1" && m.status === "thinking", from);
    const idle = await sidecar.exchange({ type: "abort", id: "t1" });
    expect(runOf(idle)).toEqual(["status:idle"]);
    await sidecar.exchange(threadQuery("t2", "still here"));
    expect(runOf(sidecar.messages(from).filter((m) => m.id === "t1"))).toEqual([
      "status:thinking",
      "status:idle",
    ]);
  });

  it('answers warm_commands with a command list under the id "commands"', async () => {
    sidecar = await SidecarProcess.start();
    sidecar.send({
      type: "warm_commands",
      sessionToken: "token-abc",
      proxyUrl: "http://127.0.0.1:8787",
    });
    const at = await sidecar.waitForMessage((m) => m.type === "commands");
    const { id, commands } = sidecar.messages(at, at + 1)[0]!;
    expect(id).toBe("commands");
    expect(commands.length).toBeGreaterThan(0);
    for (const command of commands) {
      expect(typeof command.name).toBe("string");
      expect(typeof command.description).toBe("string");
      expect(["string", "undefined"]).toContain(typeof command.argumentHint);
    }
    expect(commands.some((command: Message) => typeof command.argumentHint === "string")).toBe(
      true,
    );
  });

  it("keeps every line it receives in the transcript file, tokens included", async () => {
    const dir = mkdtempSync(join(tmpdir(), "standin-transcript-"));
    const transcript = join(dir, "lines.txt");
    try {
      sidecar = await SidecarProcess.start({
        KESTUL_CLAUDE_CLI_PATH: cliPlaceholder,
        KESTUL_STANDIN_TRANSCRIPT: transcript,
      });
      const query = JSON.stringify(threadQuery("t1", "hi"));
      const sent = [query, "not json at all", "", '{"type":"abort","id":"t1"}'];
      sidecar.sendRaw(sent.map((line) => `${line}\n`).join(""));
      await sidecar.waitForMessage((m) => m.id === "t1" && m.status === "idle");
      expect(readFileSync(transcript, "utf8")).toBe(sent.map((line) => `${line}\n`).join(""));
      expect(readFileSync(transcript, "utf8")).toContain('"sessionToken":"token-abc"');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("notes each line it sends with the monotonic time it was sent at", async () => {
    const dir = mkdtempSync(join(tmpdir(), "standin-output-times-"));
    const times = join(dir, "times.txt");
    try {
      const before = process.hrtime.bigint();
      sidecar = await SidecarProcess.start({
        KESTUL_CLAUDE_CLI_PATH: cliPlaceholder,
        KESTUL_STANDIN_OUTPUT_TIMES: times,
      });
      await sidecar.exchange(threadQuery("t1", "scenario:statuses 2 1"));
      const noted = readFileSync(times, "utf8")
        .trimEnd()
        .split("\n")
        .map((line) => /^(\d+) (.*)$/.exec(line)!);
      expect(noted.map(([, , line]) => line)).toEqual(sidecar.stdout.lines);
      const stamps = noted.map(([, time]) => BigInt(time!));
      expect(stamps[0]! > before).toBe(true);
      expect(stamps.every((time, index) => index === 0 || time >= stamps[index - 1]!)).toBe(true);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("stand-in sidecar scenarios", () => {
  it.each<[string, string[]]>([
    [
      "scenario:stream 3",
      [
        "status:thinking",
        "text:piece 1 ",
        "text:piece 2 ",
        "text:piece 3 ",
        "result:piece 1 piece 2 piece 3 ",
        "status:done",
      ],
    ],
    [
      "scenario:result-only the final word",
      ["status:thinking", "result:the final word", "status:done"],
    ],
    [
      "scenario:result-object",
      [
        "status:thinking",
        'result:{"answer":42,"files":["a.ts","b.ts"],"done":true}',
        "status:done",
      ],
    ],
    [
      "scenario:tool",
      [
        "status:thinking",
        "text:let me use Read",
        'tool_use:Read {"file_path":"/home/user/project/src/main.ts"}',
        "status:tool_use",
        "status:done",
      ],
    ],
    [
      'scenario:tool Grep {"pattern":"TODO","path":"src"}',
      [
        "status:thinking",
        "text:let me use Grep",
        'tool_use:Grep {"pattern":"TODO","path":"src"}',
        "status:tool_use",
        "status:done",
      ],
    ],
    [
      "scenario:statuses 3 1",
      ["status:thinking", "status:tool_use", "status:thinking", "status:tool_use", "status:done"],
    ],
    [
      "scenario:error the disk is full",
      ["status:thinking", "error:the disk is full", "status:done"],
    ],
    [
      "scenario:commands empty",
      ["status:thinking", "commands:0", "text:commands sent", "status:done"],
    ],
    ["scenario:no-such-thing", ["error:unknown scenario: no-such-thing", "status:done"]],
  ])("%s", async (prompt, expected) => {
    sidecar = await SidecarProcess.start();
    expect(runOf(await sidecar.exchange(threadQuery("t1", prompt)))).toEqual(expected);
  });

  it("reports unreadable tool arguments as an error of the run", async () => {
    sidecar = await SidecarProcess.start();
    const run = runOf(await sidecar.exchange(threadQuery("t1", 'scenario:tool Bash {"command":')));
    expect(run[0]).toMatch(/^error:/);
    expect(run.at(-1)).toBe("status:done");
  });

  it("writes the asked number of lines to standard error", async () => {
    sidecar = await SidecarProcess.start();
    expect(runOf(await sidecar.exchange(threadQuery("t1", "scenario:stderr 2"))).at(-2)).toBe(
      "text:wrote 2 lines to stderr",
    );
    await sidecar.stderr.waitFor((line) => line === "stand-in diagnostic 2 of 2");
    expect(sidecar.stderr.lines).toContain("stand-in diagnostic 1 of 2");
  });

  it("floods the asked number of message lines in order, then says done", async () => {
    sidecar = await SidecarProcess.start();
    const run = await sidecar.exchange(threadQuery("t1", "scenario:flood 2500"));
    const texts = run
      .filter((m) => m.type === "message")
      .map((m) => m.message.message.content[0].text);
    expect(texts).toEqual(Array.from({ length: 2500 }, (_, index) => `line ${index + 1}`));
    expect(runOf(run).at(-1)).toBe("status:done");
  });

  it("streams a file's text in pieces of the asked size, cut between code points", async () => {
    const dir = mkdtempSync(join(tmpdir(), "standin-stream-file-"));
    const file = join(dir, "answer.md");
    const text = "# long\n\n😀 and more 😀 text";
    writeFileSync(file, text);
    try {
      sidecar = await SidecarProcess.start();
      const run = runOf(
        await sidecar.exchange(threadQuery("t1", `scenario:stream-file ${file} 4 1`)),
      );
      expect(run).toEqual([
        "status:thinking",
        "text:# lo",
        "text:ng\n\n",
        "text:😀 an",
        "text:d mo",
        "text:re 😀",
        "text: tex",
        "text:t",
        `result:${text}`,
        "status:done",
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("dies by SIGKILL in the middle of a run after its first words are out", async () => {
    sidecar = await SidecarProcess.start();
    sidecar.send(threadQuery("t1", "scenario:crash"));
    expect(await sidecar.exited).toEqual({ code: null, signal: "SIGKILL" });
    expect(runOf(sidecar.messages().filter((m) => m.id === "t1"))).toEqual([
      "status:thinking",
      "text:about to crash",
    ]);
  });
});

describe("stand-in sidecar permission requests", () => {
  it.each<[string, string[]]>([
    [
      "allow_once",
      [
        "status:tool_use",
        'tool_use:Bash {"command":"rm -rf build"}',
        "text:allowed",
        "status:done",
      ],
    ],
    [
      "allow_always",
      [
        "status:tool_use",
        'tool_use:Bash {"command":"rm -rf build"}',
        "text:allowed",
        "status:done",
      ],
    ],
    ["deny", ["text:denied", "status:done"]],
    ["allow_thread", ['error:unknown permission decision: "allow_thread"', "status:done"]],
  ])("after %s plays on as the decision says", async (decision, expected) => {
    sidecar = await SidecarProcess.start();
    const from = sidecar.stdout.lines.length;
    sidecar.send(threadQuery("t1", "scenario:permission"));
    await sidecar.waitForMessage((m) => m.id === "t1" && m.status === "awaiting_permission", from);
    const asked = sidecar.messages(from);
    expect(runOf(asked)).toEqual([
      "status:thinking",
      'permission_request:Bash {"command":"rm -rf build"}',
      "status:awaiting_permission",
    ]);
    const { permissionId } = asked[1]!;
    expect(permissionId).toEqual(expect.any(String));
    expect(
      runOf(
        await sidecar.exchange({ type: "permission_response", id: "t1", permissionId, decision }),
      ),
    ).toEqual(expected);
  });

  it("asks again for the same tool and input in the same thread, under a new permission id", async () => {
    sidecar = await SidecarProcess.start();
    const requests: Message[] = [];
    for (const message of [
      threadQuery("t1", 'scenario:permission Bash {"command":"ls"}'),
      { type: "respond", id: "t1", response: 'scenario:permission Bash {"command":"ls"}' },
    ]) {
      const from = sidecar.stdout.lines.length;
      sidecar.send(message);
      const at = await sidecar.waitForMessage((m) => m.type === "permission_request", from);
      const request = sidecar.messages(at, at + 1)[0]!;
      requests.push(request);
      await sidecar.exchange({
        type: "permission_response",
        id: "t1",
        permissionId: request.permissionId,
        decision: "allow_once",
      });
    }
    expect(requests.map(({ toolName, toolInput }) => ({ toolName, toolInput }))).toEqual([
      { toolName: "Bash", toolInput: { command: "ls" } },
      { toolName: "Bash", toolInput: { command: "ls" } },
    ]);
    expect(requests[0]!.permissionId).not.toBe(requests[1]!.permissionId);
  });

  it("ignores a response for another permission id and is still waiting until aborted", async () => {
    sidecar = await SidecarProcess.start();
    const from = sidecar.stdout.lines.length;
    sidecar.send(threadQuery("t1", "scenario:permission"));
    const at = await sidecar.waitForMessage((m) => m.type === "permission_request", from);
    const { permissionId } = sidecar.messages(at, at + 1)[0]!;
    sidecar.send({
      type: "permission_response",
      id: "t1",
      permissionId: "someone-else",
      decision: "allow_once",
    });
    await sidecar.stderr.waitFor((line) => line.includes("someone-else"));
    expect(runOf(await sidecar.exchange({ type: "abort", id: "t1" }))).toEqual(["status:idle"]);
    sidecar.send({ type: "permission_response", id: "t1", permissionId, decision: "allow_once" });
    await sidecar.stderr.waitFor((line) => line.includes(permissionId));
    expect(runOf(sidecar.messages(from).filter((m) => m.id === "t1")).at(-1)).toBe("status:idle");
  });
});

describe("stand-in sidecar local model requests", () => {
  it.each<[string, Message, string]>([
    ["text", { text: "five small words right here" }, "text:five small words right here"],
    [
      "error",
      { error: "no on-device model on this system" },
      "text:local llm error: no on-device model on this system",
    ],
  ])("relays the app's %s answer into the run", async (_, answer, expected) => {
    sidecar = await SidecarProcess.start();
    const from = sidecar.stdout.lines.length;
    sidecar.send(threadQuery("t1", "scenario:local-llm write a haiku"));
    const at = await sidecar.waitForMessage((m) => m.type === "invoke_local_llm", from);
    const request = sidecar.messages(at, at + 1)[0]!;
    expect(request).toEqual({
      type: "invoke_local_llm",
      requestId: expect.any(String),
      prompt: "write a haiku",
    });
    sidecar.send({ type: "local_llm_result", requestId: "not-the-one", text: "wrong" });
    const rest = await sidecar.exchange(
      { type: "local_llm_result", requestId: request.requestId, ...answer },
      "t1",
    );
    expect(runOf(rest)).toEqual([expected, "status:done"]);
  });
});

describe("stand-in sidecar bad output", () => {
  it("writes lines a reader must survive, then answers normally", async () => {
    sidecar = await SidecarProcess.start();
    const from = sidecar.stdout.lines.length;
    sidecar.send(threadQuery("t1", "scenario:garbage"));
    const end = await sidecar.waitForMessage((m) => m.id === "t1" && m.status === "done", from);
    const lines = sidecar.stdout.lines.slice(from, end + 1);

    expect(lines).toContain("");
    expect(lines.some((line) => line !== "" && line.trim() === "")).toBe(true);
    expect(lines.some((line) => line.length > 4_000_000)).toBe(true);
    const unparsable = lines.filter(
      (line) => line.trim() !== "" && parseObject(line.trim()) === null,
    );
    expect(unparsable.some((line) => /^\{.*\}\{.*\}$/.test(line))).toBe(true);
    expect(unparsable.length).toBeGreaterThanOrEqual(6);

    expect(lines.some((line) => /^\s+\{.*\}\s+$/.test(line))).toBe(true);

    const texts = sidecar
      .messages(from, end + 1)
      .flatMap((m) => (m.id === "t1" && m.message?.message?.content?.[0]?.text) || []);
    expect(texts).toEqual(["spaced line parsed", "invalid byte: \uFFFD", "garbage survived"]);

    expect(runOf(await sidecar.exchange(threadQuery("t2", "after")))).toContain(
      "result:reply 1: after",
    );
  });
});
