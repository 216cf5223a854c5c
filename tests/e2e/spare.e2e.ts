// The agent's session started ahead: the page asks for it each time the window is shown, and
// the real sidecar closes it once it has gone unused for its idle time.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { agentExecutable, Kestul } from "../../driver/kestul.js";
import { ModelApi } from "../../driver/modelApi.js";
import { ask, latestAnswer, untilHome, untilRows } from "../../driver/page.js";
import { commandName, descendantsOf, running } from "../../driver/processes.js";
import { serviceUrl } from "../../driver/service.js";
import { transcript } from "../../driver/transcript.js";
import { until } from "../../driver/until.js";

describe("the window shown again", () => {
  const token = `kst-e2e-${process.pid}-spare`;
  const transcriptFile = join(mkdtempSync(join(tmpdir(), "kestul-transcript-")), "lines.jsonl");
  let app: Kestul;

  const sent = (type: string) => transcript(transcriptFile).filter((line) => line.type === type);

  beforeAll(async () => {
    await keyring.store("session_token", token);
    app = await Kestul.launch({ env: { KESTUL_STANDIN_TRANSCRIPT: transcriptFile } });
    await untilHome(app);
    // The sidecar starts once the first screen is drawn; a show before that asks for nothing.
    await until(
      async () => sent("warm_commands"),
      (lines) => lines.length > 0,
      "the sidecar",
    );
  });
  afterAll(async () => {
    await app.close();
    await keyring.clear("session_token");
  });

  it("asks the sidecar for a session started ahead, with the account token", async () => {
    await app.toggle(false);
    const before = sent("prewarm").length;
    await app.toggle(true);
    const prewarms = await until(
      async () => sent("prewarm"),
      (lines) => lines.length === before + 1,
      "the prewarm",
    );
    expect(prewarms.at(-1)).toEqual({ type: "prewarm", sessionToken: token, proxyUrl: serviceUrl });
  });
});

describe("the real sidecar's spare session", () => {
  const idleSeconds = 4;
  // The agent's program is started and ended by the sidecar; allow for a loaded machine.
  const deadlineMs = 30_000;
  let modelApi: ModelApi;
  let app: Kestul;

  // The agent's programs below kestul: one for each of the sidecar's sessions.
  const agentPrograms = async () =>
    (await descendantsOf(app.pid)).filter((pid) => running(pid) && commandName(pid) === "claude");
  const untilAgentPrograms = (count: number, what: string) =>
    until(agentPrograms, (pids) => pids.length === count, what, deadlineMs);

  beforeAll(async () => {
    modelApi = await ModelApi.start();
    await keyring.store("session_token", await modelApi.signIn());
    app = await Kestul.launch({
      executable: agentExecutable,
      env: { KESTUL_SPARE_IDLE_SECONDS: String(idleSeconds) },
    });
    await untilHome(app);
  });
  afterAll(async () => {
    await app?.close();
    await modelApi?.stop();
    await keyring.clear("session_token");
  });

  it("is closed once unused for the idle time, and back when the window is shown", async () => {
    const [started] = await untilAgentPrograms(1, "the spare session's program");
    await untilAgentPrograms(0, "the spare session to be closed");
    expect(running(started!)).toBe(false);
    await app.toggle(false);
    await app.toggle(true);
    await untilAgentPrograms(1, "a spare session started again");
    await ask(app, "hello after the pause");
    await untilRows(
      app,
      (rows) => latestAnswer(rows) === "answer: hello after the pause",
      "the answer",
    );
  });
});
