// The real sidecar end to end: the program as built starts it, it drives the agent's own
// program, and the agent's model requests go through the real service's agent proxy to the
// stand-in model API.
import { existsSync, rmSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { agentExecutable, Kestul } from "../../driver/kestul.js";
import { lastUserText, ModelApi, operatorKey } from "../../driver/modelApi.js";
import {
  ask,
  count,
  decide,
  latestAnswer,
  pageClick,
  press,
  rows,
  textOf,
  untilHome,
  untilRows,
  working,
} from "../../driver/page.js";
import { until } from "../../driver/until.js";

const home = process.env.HOME!;
// A key of the user's own, which the agent must never use.
const userKey = "sk-user-own-key";

describe("the real sidecar", () => {
  let modelApi: ModelApi;
  let token: string;
  let app: Kestul;
  let dataHome: string;

  const launch = async () => {
    app = await Kestul.launch({
      executable: agentExecutable,
      env: { ANTHROPIC_API_KEY: userKey },
      ...(dataHome ? { dataHome } : {}),
    });
    dataHome = app.dataHome;
    await untilHome(app);
  };

  /** Back to home, where the next request opens a thread of its own. */
  const newThread = async () => {
    await press(app, Key.ESCAPE);
    await untilHome(app);
  };

  const untilAnswer = (answer: string) =>
    untilRows(app, (shown) => latestAnswer(shown) === answer, `the answer "${answer}"`);

  const untilIdle = () =>
    until(
      () => working(app),
      (busy) => !busy,
      "the run to end",
    );

  const untilApproval = () =>
    until(
      () => textOf(app, ".approval-title"),
      (title) => title === "approve — bash",
      "the approval",
    );

  beforeAll(async () => {
    modelApi = await ModelApi.start();
    token = await modelApi.signIn();
    await keyring.store("session_token", token);
    await launch();
  });
  afterAll(async () => {
    await app?.close();
    await modelApi?.stop();
    await keyring.clear("session_token");
  });

  it("renders the agent's answer, asked through the service with the account token", async () => {
    await ask(app, "hello **there**");
    await untilAnswer("answer: hello there");
    const strong = await textOf(app, ".thread-msg-assistant strong");
    expect(strong).toBe("there");
    const requests = await modelApi.requests();
    expect(requests.length).toBeGreaterThan(0);
    for (const request of requests) {
      // The service checked the account token and sent the operator's key in its place.
      expect(request.path).toBe("/v1/messages");
      expect(request.headers["x-api-key"]).toBe(operatorKey);
      expect(request.headers.authorization).toBeUndefined();
      expect(JSON.stringify(request)).not.toContain(userKey);
      expect(JSON.stringify(request)).not.toContain(token);
    }
    // The agent keeps its configuration in the application's data directory, not in the
    // user's home.
    expect(existsSync(join(app.dataDir, "agent"))).toBe(true);
    expect(existsSync(join(home, ".claude"))).toBe(false);
    expect(existsSync(join(home, ".claude.json"))).toBe(false);
    expect(app.output.join("\n")).not.toContain(token);
  });

  it("lists the agent's slash commands", async () => {
    await newThread();
    await press(app, "/");
    const names = await until(
      () =>
        app.driver.executeScript<string[]>(
          `return [...document.querySelectorAll(".slash-menu-item .slash-menu-name")].map((e) => e.textContent)`,
        ),
      (shown) => shown.length > 0,
      "the slash menu",
    );
    expect(names).toEqual(expect.arrayContaining(["/compact", "/init"]));
    await press(app, Key.ESCAPE);
  });

  it("runs a tool once when allowed once, and asks again the next time", async () => {
    await newThread();
    const file = join(home, "allowed-once");
    await ask(app, `bash: touch ${file}`);
    await untilApproval();
    await decide(app, "allow_once");
    await untilAnswer("tool result: (Bash completed with no output)");
    expect(existsSync(file)).toBe(true);
    await untilIdle();
    await ask(app, `bash: touch ${file}`);
    await untilApproval();
    await decide(app, "deny");
    await untilAnswer("tool error: The user denied this tool use.");
  });

  it("runs a tool again in the thread without asking once allowed for the thread", async () => {
    await newThread();
    const file = join(home, "allowed-for-thread");
    await ask(app, `bash: touch ${file}`);
    await untilApproval();
    await decide(app, "allow_thread");
    await untilAnswer("tool result: (Bash completed with no output)");
    await untilIdle();
    rmSync(file);
    await ask(app, `bash: touch ${file}`);
    await untilAnswer("tool result: (Bash completed with no output)");
    expect(existsSync(file)).toBe(true);
    expect(await count(app, ".approval-prompt")).toBe(0);
  });

  it("allows a tool always for the session, and writes no rule into the user's files", async () => {
    await newThread();
    const first = join(home, "allowed-always");
    await ask(app, `bash: touch ${first}`);
    await untilApproval();
    await decide(app, "allow_always");
    await untilAnswer("tool result: (Bash completed with no output)");
    await untilIdle();
    rmSync(first);
    // The agent itself no longer asks: the interface has nothing recorded for this request.
    await ask(app, `bash: touch ${first}`);
    await untilAnswer("tool result: (Bash completed with no output)");
    expect(existsSync(first)).toBe(true);
    expect(existsSync(join(home, ".claude"))).toBe(false);
  });

  it("denies a tool, and the agent hears why", async () => {
    await newThread();
    const file = join(home, "denied");
    await ask(app, `bash: touch ${file}`);
    await untilApproval();
    await decide(app, "deny");
    await untilAnswer("tool error: The user denied this tool use.");
    expect(existsSync(file)).toBe(false);
    expect(await count(app, ".approval-prompt")).toBe(0);
  });

  it("stops a run, and the thread answers the next request", async () => {
    await newThread();
    await ask(app, "hang");
    await until(
      () => working(app),
      (busy) => busy,
      "the run to start",
    );
    // Clicked in the page: the window may still be growing to the thread it just opened.
    await pageClick(app, ".stop-button");
    await untilIdle();
    expect((await rows(app)).filter((row) => row.kind === "error")).toEqual([]);
    await ask(app, "after the stop");
    await untilAnswer("answer: after the stop");
  });

  it("relays the agent's use of the on-device model to the host", async () => {
    await newThread();
    await ask(app, 'tool: mcp__local_llm__generate {"prompt":"write a haiku"}');
    // This machine has no on-device model: the host's failure comes back to the agent.
    await untilAnswer("tool error: no on-device model on this system");
  });

  it("tells what to configure when the service has no model key", async () => {
    await newThread();
    await modelApi.stopService();
    await modelApi.startService({ withKey: false });
    try {
      await ask(app, "hello without a key");
      const shown = await untilRows(app, (all) => all.at(-1)?.kind === "error", "the error row");
      expect(shown.at(-1)!.text).toMatch(
        /^the kestul service could not get an answer from the model \(503\): this kestul service has no upstream API key: put the model API key in a /,
      );
      await untilIdle();
    } finally {
      await modelApi.stopService();
      await modelApi.startService();
    }
  });

  it("tells where the service was looked for when nothing answers there", async () => {
    await newThread();
    await modelApi.stopService();
    try {
      await ask(app, "hello, anyone?");
      const shown = await untilRows(app, (all) => all.at(-1)?.kind === "error", "the error row");
      expect(shown.at(-1)!.text).toMatch(
        /^the agent cannot reach the kestul service at http:\/\/127\.0\.0\.1:8787 — check that the service runs there: /,
      );
      await untilIdle();
    } finally {
      await modelApi.startService();
    }
  });

  it("sends the conversation so far with the first follow-up after a restart", async () => {
    await newThread();
    await ask(app, "remember the lighthouse");
    await untilAnswer("answer: remember the lighthouse");
    // The thread is on disk, answer and all, before the program goes.
    await until(
      () => readFile(join(app.dataDir, "conversations.json"), "utf8").catch(() => ""),
      (saved) => saved.includes("answer: remember the lighthouse"),
      "the thread to be saved",
    );
    await app.close();
    await launch();
    await until(
      () =>
        app.driver.executeScript<boolean>(
          `const row = [...document.querySelectorAll(".conversation-row")]
             .find((row) => row.querySelector(".conv-title").textContent === arguments[0]);
           row?.click();
           return row !== undefined;`,
          "remember the lighthouse",
        ),
      (clicked) => clicked,
      "the stored thread's row",
    );
    await until(
      () => textOf(app, ".conv-header-title"),
      (title) => title === "remember the lighthouse",
      "the stored thread",
    );
    await modelApi.reset();
    await ask(app, "what did I ask?");
    await untilAnswer(
      "answer: Continue the conversation. Respond to the latest message above, using the conversation history for context.",
    );
    const sent = lastUserText((await modelApi.requests()).at(-1)!);
    expect(sent).toContain("Here is our conversation so far:");
    expect(sent).toContain(
      "Human: remember the lighthouse\nAssistant: answer: remember the lighthouse",
    );
    expect(sent).toContain("Human: what did I ask?");
  });
});
