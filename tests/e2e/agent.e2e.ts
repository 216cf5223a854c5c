// The agent session end to end: the real program runs the stand-in sidecar through its
// process facility, and what the agent reports reaches the page.
import { execFile } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { alive, Kestul } from "../../driver/kestul.js";
import { Key } from "selenium-webdriver";
import {
  ask,
  click,
  count,
  decide,
  fieldFocused,
  press,
  rows,
  textOf,
  focusLook,
  untilHome,
  untilRows,
  working,
  latestAnswer,
} from "../../driver/page.js";
import { dataHomeWithThreads } from "../../driver/threads.js";
import { transcript } from "../../driver/transcript.js";
import { until } from "../../driver/until.js";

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

  it("shows the answer and the tool rows of a run, and the stop button while it runs", async () => {
    await untilHome(app);
    await ask(app, 'scenario:tool Read {"file_path":"/etc/hostname"}');
    const shown = await untilRows(
      app,
      (rows) => rows.some((row) => row.kind === "tool_use"),
      "the tool row",
    );
    await until(
      () => working(app),
      (busy) => !busy,
      "the run to end",
    );
    expect(shown).toEqual([
      { kind: "user", text: 'scenario:tool Read {"file_path":"/etc/hostname"}' },
      { kind: "assistant", text: "let me use Read" },
      { kind: "tool_use", text: "[read] .../etc/hostname" },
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
    const answer = "local llm error: no on-device model on this system";
    await untilRows(app, (rows) => latestAnswer(rows) === answer, "the model's answer");
    // The availability probed at start travels with every query.
    const queries = transcript(transcriptFile).filter((line) => line.type === "query");
    expect(queries.map((q) => q.localLlmAvailability)).toContain("device_not_eligible");
    const results = transcript(transcriptFile).filter((line) => line.type === "local_llm_result");
    expect(results).toEqual([
      {
        type: "local_llm_result",
        requestId: expect.any(String),
        error: "no on-device model on this system",
      },
    ]);
  });

  it("asks before a tool runs and carries the decision back", async () => {
    await ask(app, "scenario:permission");
    await until(
      () => textOf(app, ".approval-title"),
      (title) => title === "approve — bash",
      "the approval",
    );
    await decide(app, "allow_thread");
    await untilRows(app, (rows) => rows.at(-1)?.text === "allowed", "the allowed run");
    expect(await count(app, ".approval-prompt")).toBe(0);
    // Allowed for the thread: the same tool and input again is answered without asking.
    const before = (await rows(app)).length;
    await ask(app, "scenario:permission");
    await untilRows(
      app,
      (rows) => rows.length > before && rows.at(-1)?.text === "allowed",
      "the second run",
    );
    const decisions = transcript(transcriptFile)
      .filter((line) => line.type === "permission_response")
      .map((line) => line.decision);
    expect(decisions).toEqual(["allow_once", "allow_once"]);
  });

  it("shows answers as Markdown whose links never take the window away", async () => {
    await ask(
      app,
      "scenario:result-only **Bold** <b>tag</b> [bad](javascript:alert(1)) [good](https://example.com/x) `a|b`",
    );
    const answer = await until(
      () =>
        app.driver.executeScript(
          `const rows = document.querySelectorAll(".thread-msg-assistant.markdown-body");
           const last = rows[rows.length - 1];
           return last ? {
             strong: last.querySelector("strong")?.textContent ?? null,
             htmlTags: last.querySelectorAll("b").length,
             text: last.textContent,
             links: [...last.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]),
             code: last.querySelector("code")?.textContent ?? null,
           } : null;`,
        ) as Promise<{
          strong: string | null;
          htmlTags: number;
          text: string;
          links: [string, string][];
          code: string | null;
        } | null>,
      (seen) => seen?.strong === "Bold",
      "the rendered answer",
    );
    expect(answer).toMatchObject({
      htmlTags: 0,
      links: [
        ["bad", ""],
        ["good", "https://example.com/x"],
      ],
      code: "a|b",
    });
    expect(answer!.text).toContain("<b>tag</b>");
    const page = await app.driver.getCurrentUrl();
    for (const name of ["bad", "good"]) {
      await app.driver.executeScript(
        `[...document.querySelectorAll(".markdown-body a")].find((a) => a.textContent === arguments[0]).click();`,
        name,
      );
    }
    expect(await app.driver.getCurrentUrl()).toBe(page);
    expect(await count(app, ".thread-msg-assistant")).toBeGreaterThan(0);
  });

  it("renders Markdown in a worker that the page's policy lets start", async () => {
    const reply = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const worker = new Worker("markdownWorker.js", { type: "module" });
       worker.onmessage = (event) => { worker.terminate(); done(event.data); };
       worker.onerror = (event) => { worker.terminate(); done("failed: " + event.message); };
       worker.postMessage({ key: "k", serial: 7, content: "# title\\n\\n<b>x</b>" });`,
    );
    expect(reply).toEqual({
      key: "k",
      serial: 7,
      from: 0,
      blocks: ["<h1>title</h1>", "<p>&#x3C;b>x&#x3C;/b></p>"],
    });
  });

  it("streams an answer into an element per block, keeping those of the finished blocks", async () => {
    const file = join(mkdtempSync(join(tmpdir(), "kestul-e2e-answer-")), "answer.md");
    writeFileSync(
      file,
      "# Plan\n\nfirst step\n\n- one\n- two\n\n```js\nlet x = 1;\n```\n\nlast words",
    );
    await ask(app, `scenario:stream-file ${file} 4 80`);
    const blocks = `const rows = document.querySelectorAll(".thread-msg-assistant.markdown-body");
      const last = rows[rows.length - 1];
      return last ? [...last.children].map((block) => block.tagName) : [];`;
    // The heading is finished once the block after it has begun.
    await until(
      () => app.driver.executeScript<string[]>(blocks),
      (tags) => tags.slice(0, 2).join(" ") === "H1 P",
      "the heading and the paragraph after it",
    );
    // The heading's element is marked; a block replaced by a new element would lose the mark.
    await app.driver.executeScript(
      `const rows = document.querySelectorAll(".thread-msg-assistant.markdown-body");
       rows[rows.length - 1].firstElementChild.dataset.seen = "yes";`,
    );
    // Checked while the answer still streams: once the run ends, the answer is drawn anew from
    // the stored thread.
    await until(
      () => app.driver.executeScript<string[]>(blocks),
      (tags) => tags.slice(0, 3).join(" ") === "H1 P UL",
      "the list",
    );
    expect(
      await app.driver.executeScript(
        `const rows = document.querySelectorAll(".thread-msg-assistant.markdown-body");
         return rows[rows.length - 1].firstElementChild.dataset.seen;`,
      ),
    ).toBe("yes");
    await until(
      () => working(app),
      (busy) => !busy,
      "the run to end",
    );
    expect(await app.driver.executeScript<string[]>(blocks)).toEqual(["H1", "P", "UL", "PRE", "P"]);
    expect(
      await app.driver.executeScript(
        `const rows = document.querySelectorAll(".thread-msg-assistant.markdown-body");
         return rows[rows.length - 1].querySelector("pre").textContent;`,
      ),
    ).toBe("let x = 1;\n");
  });

  it("grows an open code block in its own element, line by line", async () => {
    const file = join(mkdtempSync(join(tmpdir(), "kestul-e2e-answer-")), "answer.md");
    const code = Array.from({ length: 120 }, (_, i) => `if (a < ${i}) return "${i}";\n`).join("");
    writeFileSync(file, `\`\`\`ts\n${code}\`\`\`\n`);
    await ask(app, `scenario:stream-file ${file} 64 60`);
    // This answer's code block, not one of an answer before it in the thread.
    const pre = `const pre = [...document.querySelectorAll(".markdown-body pre")]
      .find((block) => block.textContent.startsWith("if (a < 0)"));`;
    await until(
      () => app.driver.executeScript<boolean>(`${pre} return Boolean(pre);`),
      (found) => found,
      "the code block",
    );
    // A code block replaced by a new element would lose the mark.
    await app.driver.executeScript(`${pre} pre.dataset.seen = "yes";`);
    const grown = await until(
      () =>
        app.driver.executeScript<{ seen?: string; text: string }>(
          `${pre} return { seen: pre.dataset.seen, text: pre.textContent };`,
        ),
      (found) => found.text.split("\n").length > 60 || found.seen !== "yes",
      "half the code's lines",
    );
    expect(grown.seen).toBe("yes");
    // A line still open is shown ended, as the whole render of the answer so far shows it.
    expect(code.startsWith(grown.text.replace(/\n$/, ""))).toBe(true);
    await until(
      () => working(app),
      (busy) => !busy,
      "the run to end",
    );
  });

  it("unfolds a request to its exact command before it is decided", async () => {
    await ask(
      app,
      'scenario:permission Bash {"command":"make clean","description":"Clean The Build"}',
    );
    await until(
      () => textOf(app, ".approval-summary"),
      (summary) => summary === "clean the build",
      "the approval's summary",
    );
    expect(await count(app, ".approval-detail")).toBe(0);
    await click(app, ".approval-expand-toggle");
    expect(await textOf(app, ".approval-expand-toggle")).toBe("hide details");
    expect(await textOf(app, ".approval-description")).toBe("clean the build");
    expect(await textOf(app, ".command-preview")).toBe("make clean");
    await press(app, Key.ESCAPE); // changes nothing while a decision is due
    expect(await count(app, ".approval-prompt")).toBe(1);
    await decide(app, "deny");
    await untilRows(app, (rows) => rows.at(-1)?.text === "denied", "the denied run");
    expect(await count(app, ".approval-prompt")).toBe(0);
  });

  it("reaches the approval's decisions with Tab, shows the keyboard's focus and not the mouse's", async () => {
    // The pointer off the window: a button under it would wear the hover's accent fill.
    await run("xdotool", ["mousemove", "0", "0"]);
    const decisionsBefore = transcript(transcriptFile).filter(
      (line) => line.type === "permission_response",
    ).length;
    await ask(app, 'scenario:permission Read {"file_path":"/etc/hosts"}');
    await until(
      () => count(app, ".approval-prompt"),
      (cards) => cards === 1,
      "the approval",
    );
    expect(await fieldFocused(app)).toBe(true);
    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    expect(await focusLook(app)).toEqual({
      control: "allow_always",
      keyboard: true,
      outline: "solid 2px",
      colour: "accent",
    });
    // A click focuses the toggle too, and draws no ring.
    await click(app, ".approval-expand-toggle");
    expect(await focusLook(app)).toMatchObject({
      control: "approval-expand-toggle",
      keyboard: false,
      outline: "none 0px",
    });
    // Tab walks on through the four decisions; on the one filled with the accent the ring is
    // drawn in that fill's ink. Space decides.
    for (const decision of ["deny", "allow_once", "allow_thread", "allow_always"]) {
      await press(app, Key.TAB);
      expect(await focusLook(app)).toEqual({
        control: decision,
        keyboard: true,
        outline: "solid 2px",
        colour: decision === "allow_once" ? "other" : "accent",
      });
    }
    await press(app, Key.SPACE);
    await untilRows(app, (rows) => rows.at(-1)?.text === "allowed", "the allowed run");
    const decisions = transcript(transcriptFile).filter(
      (line) => line.type === "permission_response",
    );
    expect(decisions.slice(decisionsBefore).map((line) => line.decision)).toEqual(["allow_always"]);
  });

  it("ends the run with an error row when the sidecar dies, and the next request works", async () => {
    await ask(app, "scenario:hang");
    await until(
      () => working(app),
      (busy) => busy,
      "the run to start",
    );
    process.kill(await sidecarOf(app), "SIGKILL");
    await untilRows(app, (rows) => rows.at(-1)?.kind === "error", "the error row");
    expect((await rows(app)).at(-1)).toEqual({
      kind: "error",
      text: "the agent stopped unexpectedly",
    });
    expect(await working(app)).toBe(false);
    // A new thread from home, so that the prompt is the request alone.
    await press(app, Key.ESCAPE);
    await untilHome(app);
    await ask(app, "hello again");
    await untilRows(app, (rows) => latestAnswer(rows) === "reply 1: hello again", "the answer");
  });
});

describe("a thread reopened after a restart", () => {
  let app: Kestul | undefined;
  afterEach(async () => {
    await app?.close();
    app = undefined;
    await keyring.clear("session_token");
  });

  it("sends the stored conversation with the first follow-up, then only the new prompts", async () => {
    await keyring.store("session_token", "reopened-thread-token");
    const transcriptFile = join(mkdtempSync(join(tmpdir(), "kestul-transcript-")), "lines.jsonl");
    const stored = {
      title: "why does the cache miss",
      answer: "its key holds the path",
      ageMs: 60_000,
    };
    const { dataHome, threads } = dataHomeWithThreads([stored]);
    const threadId = threads[0]!.id;
    app = await Kestul.launch({ dataHome, env: { KESTUL_STANDIN_TRANSCRIPT: transcriptFile } });
    await untilHome(app);
    await click(app, ".conversation-row");
    await until(
      () => textOf(app!, ".conv-header-title"),
      (title) => title === stored.title,
      "the stored thread",
    );

    await ask(app, "and how do I fix it?");
    const historyPrompt = [
      "Here is our conversation so far:",
      "",
      `Human: ${stored.title}`,
      `Assistant: ${stored.answer}`,
      "",
      "Human: and how do I fix it?",
      "",
      "Continue the conversation. Respond to the latest message above, using the conversation history for context.",
    ].join("\n");
    // The stand-in echoes what it was given, drawn as Markdown; the transcript has it as sent.
    await untilRows(
      app,
      (rows) => latestAnswer(rows).startsWith("reply 1: Here is our conversation so far:"),
      "the answer to the conversation",
    );
    await until(
      () => working(app!),
      (busy) => !busy,
      "the run to end",
    );
    const sent = () =>
      transcript(transcriptFile).filter((line) => line.type === "query" || line.type === "respond");
    expect(sent()).toEqual([
      expect.objectContaining({ type: "query", id: threadId, prompt: historyPrompt }),
    ]);

    // The agent's session for the thread is live now.
    await ask(app, "thanks");
    await untilRows(app, (rows) => latestAnswer(rows) === "reply 2: thanks", "the second answer");
    expect(sent().slice(1)).toEqual([{ type: "respond", id: threadId, response: "thanks" }]);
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
