// The agent session end to end: the real program runs the stand-in sidecar through its
// process facility, and what the agent reports reaches the page.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "./support/keyring.js";
import { alive, Kestul } from "./support/kestul.js";
import { ask, decide, rows, untilStatus } from "./support/page.js";
import { geometry, until } from "./support/x11.js";

const run = promisify(execFile);

async function sidecarOf(app: Kestul): Promise<number> {
  const [pid] = await until(
    async () => {
      const { stdout } = await run("pgrep", ["-P", String(app.pid), "-f", "sidecar.mjs"]);
      return stdout.split("\n").filter(Boolean).map(Number);
    },
    (pids) => pids.length === 1,
    "the sidecar",
  );
  return pid!;
}

function transcript(file: string): Record<string, unknown>[] {
  return readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}

describe("agent session", () => {
  let app: Kestul;
  const transcriptFile = join(mkdtempSync(join(tmpdir(), "kestul-transcript-")), "lines.jsonl");
  const token = `kst-e2e-${process.pid}-token`;

  beforeAll(async () => {
    // A signed-in user: the token waits in the keychain.
    await new Promise<void>((resolve, reject) => {
      const store = execFile(
        "secret-tool",
        [
          "store",
          "--label=kestul test",
          "service",
          "dev.kestul.Kestul",
          "account",
          "session_token",
        ],
        (error) => (error ? reject(error) : resolve()),
      );
      store.stdin!.end(token);
    });
    app = await Kestul.launch({ env: { KESTUL_STANDIN_TRANSCRIPT: transcriptFile } });
  });
  afterAll(async () => {
    await app.close();
    await keyring.clear("session_token");
  });

  it("shows the statuses, the answer and the tool rows of a run", async () => {
    await ask(app, 'scenario:tool Read {"file_path":"/etc/hostname"}');
    await untilStatus(app, "done");
    expect(await rows(app)).toEqual([
      { kind: "assistant", text: "let me use Read", tool: "" },
      { kind: "tool_use", text: '{\n  "file_path": "/etc/hostname"\n}', tool: "Read" },
    ]);
  });

  it("sends the query with the token, which never reaches the program's output", async () => {
    const query = transcript(transcriptFile).find((line) => line.type === "query");
    expect(query).toMatchObject({ sessionToken: token, proxyUrl: "http://127.0.0.1:8787" });
    expect(query!.cwd).toBe(process.env.HOME);
    expect(app.output.join("\n")).not.toContain(token);
  });

  it("relays the agent's on-device model requests, answered by the bridge library", async () => {
    await ask(app, "scenario:local-llm summarise this");
    await untilStatus(app, "done");
    const answer = (await rows(app)).filter((r) => r.kind === "assistant").map((r) => r.text);
    expect(answer.join("")).toBe("local llm error: FoundationModels requires macOS 26");
    // The availability probed at start travels with every query.
    const queries = transcript(transcriptFile).filter((line) => line.type === "query");
    expect(queries.map((q) => q.localLlmAvailability)).toContain("device_not_eligible");
    const results = transcript(transcriptFile).filter((line) => line.type === "local_llm_result");
    expect(results).toEqual([
      {
        type: "local_llm_result",
        requestId: expect.any(String),
        error: "FoundationModels requires macOS 26",
      },
    ]);
  });

  it("asks before a tool runs and carries the decision back", async () => {
    await ask(app, "scenario:permission");
    await untilStatus(app, "awaiting_permission");
    // The window grows to show the request.
    const window = await app.window();
    await until(
      () => geometry(window),
      (g) => g.height > 150,
      "the window to grow",
    );
    await decide(app, "allow_thread");
    await untilStatus(app, "done");
    expect((await rows(app)).map((r) => r.text)).toContain("allowed");
    // Allowed for the thread: the same tool and input again is answered without asking.
    await ask(app, "scenario:permission");
    await untilStatus(app, "done");
    const decisions = transcript(transcriptFile)
      .filter((line) => line.type === "permission_response")
      .map((line) => line.decision);
    expect(decisions).toEqual(["allow_once", "allow_once"]);
  });

  it("ends the run with an error row when the sidecar dies, and the next request works", async () => {
    await ask(app, "scenario:hang");
    await untilStatus(app, "thinking");
    process.kill(await sidecarOf(app), "SIGKILL");
    await untilStatus(app, "idle");
    expect(await rows(app)).toContainEqual({
      kind: "error",
      text: "the agent stopped unexpectedly",
      tool: "",
    });
    await ask(app, "hello again");
    await untilStatus(app, "done");
    const answer = (await rows(app)).filter((r) => r.kind === "assistant").map((r) => r.text);
    expect(answer.join("")).toBe("reply 1: hello again");
  });
});

describe("the sidecar's life", () => {
  let app: Kestul | undefined;
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  it("ends with the host, also when the host is killed", async () => {
    app = await Kestul.launch();
    const sidecar = await sidecarOf(app);
    process.kill(app.pid, "SIGKILL");
    await until(
      async () => alive(sidecar),
      (up) => !up,
      "the sidecar to end",
    );
  });
});
