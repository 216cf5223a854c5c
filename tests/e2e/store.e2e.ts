// Threads on disk, the keychain and the host's scopes, on the real program.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { alive, appId, Kestul } from "../../driver/kestul.js";
import { ask, click, count, untilHome } from "../../driver/page.js";
import { dataHomeWithThread } from "../../driver/threads.js";
import { writtenLines } from "../../driver/transcript.js";
import { closeWindow } from "../../driver/otherPrograms.js";
import { armTrayClick, TrayWatcher, type ArmedClick } from "../../driver/tray.js";
import { until } from "../../driver/until.js";

let app: Kestul | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
});

function freshDataHome(files: Record<string, string> = {}): string {
  const home = mkdtempSync(join(tmpdir(), "kestul-data-"));
  mkdirSync(join(home, appId));
  for (const [name, text] of Object.entries(files)) {
    writeFileSync(join(home, appId, name), text);
  }
  return home;
}

function readJson(path: string): unknown {
  return JSON.parse(readFileSync(path, "utf8"));
}

describe("keychain", () => {
  it("keeps secrets in the Secret Service, across restarts", async () => {
    await keyring.clear("e2e_key");
    app = await Kestul.launch();
    expect(await app.call("secret_get", { key: "e2e_key" })).toEqual({ ok: true, value: null });
    expect(await app.call("secret_delete", { key: "e2e_key" })).toEqual({ ok: true, value: null });
    await app.call("secret_set", { key: "e2e_key", value: "first" });
    await app.call("secret_set", { key: "e2e_key", value: "second ✓" });
    expect(await keyring.lookup("e2e_key")).toBe("second ✓");
    expect(await keyring.itemCount("e2e_key")).toBe(1);
    await app.close();

    app = await Kestul.launch();
    expect(await app.call("secret_get", { key: "e2e_key" })).toEqual({
      ok: true,
      value: "second ✓",
    });
    expect(await app.call("secret_delete", { key: "e2e_key" })).toEqual({ ok: true, value: null });
    expect(await keyring.lookup("e2e_key")).toBeNull();
    expect(await app.call("secret_get", { key: "e2e_key" })).toEqual({ ok: true, value: null });
  });

  it("moves a token out of settings.json once, and leaves an empty one alone", async () => {
    await keyring.clear("session_token");
    const home = freshDataHome({
      "settings.json": JSON.stringify({ session_token: "moved-token", theme: "light" }),
    });
    const settings = join(home, appId, "settings.json");
    app = await Kestul.launch({ dataHome: home });
    await until(
      () => keyring.lookup("session_token"),
      (t) => t === "moved-token",
      "the move",
    );
    await until(
      async () => readJson(settings),
      (s) => !("session_token" in (s as object)),
      "the file",
    );
    expect(readJson(settings)).toEqual({ theme: "light" });
    expect(readFileSync(settings, "utf8")).not.toContain("moved-token");
    await app.close();
    await keyring.clear("session_token");

    const empty = freshDataHome({ "settings.json": JSON.stringify({ session_token: "" }) });
    app = await Kestul.launch({ dataHome: empty });
    await app.call("path|home_dir"); // the page is up and its sessions started
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(readJson(join(empty, appId, "settings.json"))).toEqual({ session_token: "" });
    expect(await keyring.lookup("session_token")).toBeNull();
  });
});

describe("thread file", () => {
  it("leaves a corrupt file byte for byte as it was", async () => {
    const corrupt = '{"index": [ {"id": "abc", "title": "cut off';
    const home = freshDataHome({ "conversations.json": corrupt });
    app = await Kestul.launch({ dataHome: home });
    const load = await app.call("store|load", { path: "conversations.json" });
    expect(load.ok).toBe(false);
    expect(!load.ok && load.error).toMatch(/conversations\.json/);
    expect(await app.call("store|save", { path: "conversations.json" })).toMatchObject({
      ok: false,
    });
    await app.close();
    app = undefined;
    expect(readFileSync(join(home, appId, "conversations.json"), "utf8")).toBe(corrupt);
  });

  it("always holds a complete state when the program is killed while saving", async () => {
    const home = freshDataHome();
    const file = join(home, appId, "conversations.json");
    for (let round = 0; round < 6; round++) {
      app = await Kestul.launch({ dataHome: home });
      // A burst of saves, each state self-consistent: `round` and `step` repeated in `blob`.
      await app.driver.executeScript(
        `const round = arguments[0];
         const call = (cmd, args) => window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({ cmd, args }));
         (async () => {
           await call("store|load", { path: "conversations.json" });
           for (let step = 0; ; step++) {
             const blob = (round + ":" + step + ";").repeat(20000);
             await call("store|set", { path: "conversations.json", key: "state", value: { round, step, blob } });
             call("store|save", { path: "conversations.json" }).catch(() => {});
           }
         })();`,
        round,
      );
      await new Promise((resolve) => setTimeout(resolve, 150 + 70 * round));
      process.kill(app.pid, "SIGKILL");
      await app.close();
      app = undefined;
      if (!existsSync(file)) continue; // killed before the first save
      const saved = readJson(file) as { state: { round: number; step: number; blob: string } };
      const { round: r, step, blob } = saved.state;
      expect(blob).toBe(`${r}:${step};`.repeat(20000));
    }
    expect(existsSync(file)).toBe(true);
  });
});

async function untilExited(app: Kestul): Promise<void> {
  await until(
    async () => alive(app.pid),
    (up) => !up,
    "kestul to exit",
  );
}

describe("on the way out", () => {
  // A page that hangs gets no say: the way out goes on without it after a while.
  it.each([
    ["SIGTERM", "SIGTERM", false],
    ["SIGINT", "SIGINT", false],
    ["SIGHUP", "SIGHUP", false],
    ["SIGTERM while the page hangs", "SIGTERM", true],
  ] as const)("saves a change made just before %s", async (_when, signal, hangs) => {
    const home = freshDataHome();
    app = await Kestul.launch({ dataHome: home });
    const path = "conversations.json";
    expect(await app.call("store|set", { path, key: "index", value: [{ id: signal }] })).toEqual({
      ok: true,
      value: null,
    });
    // Once its answer to this script is on its way, the page's thread is busy for good and
    // never answers the host again.
    if (hangs) {
      await app.driver.executeAsyncScript("arguments[0](); setTimeout(() => { for (;;) {} }, 20);");
    }
    await new Promise((resolve) => setTimeout(resolve, 50)); // long before the page would save
    process.kill(app.pid, signal);
    await untilExited(app);
    await app.close();
    app = await Kestul.launch({ dataHome: home });
    expect(await app.call("store|get", { path, key: "index" })).toEqual({
      ok: true,
      value: [{ id: signal }],
    });
  });
});

describe("an answer that finished just before the way out", () => {
  let watcher: TrayWatcher;
  beforeAll(async () => {
    watcher = await TrayWatcher.start();
    await keyring.store("session_token", "way-out-test-token");
  });
  afterAll(async () => {
    await watcher.stop();
    await keyring.clear("session_token");
  });

  // The moment the stand-in wrote the first line that `holds`, on the monotonic clock; read
  // closely, since the test acts a set time after it.
  async function writtenAt(file: string, holds: (message: Record<string, unknown>) => boolean) {
    const end = Date.now() + 15_000;
    for (;;) {
      const line = writtenLines(file).find(({ message }) => holds(message));
      if (line) return line.ns;
      if (Date.now() > end) throw new Error("gave up waiting for the stand-in's line");
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
  }

  async function until20msAfter(ns: bigint): Promise<void> {
    const left = Number(ns + 20_000_000n - process.hrtime.bigint()) / 1e6;
    if (left > 0) await new Promise((resolve) => setTimeout(resolve, left));
  }

  // What each way out needs: the program, its window and the tray's quit, ready to click.
  interface Leaving {
    app: Kestul;
    window: string;
    quit: ArmedClick;
  }
  const ways: [string, (leaving: Leaving) => Promise<unknown>][] = [
    ["quit in the tray", ({ quit }) => quit.click()],
    ["SIGTERM", async ({ app }) => process.kill(app.pid, "SIGTERM")],
    ["SIGINT", async ({ app }) => process.kill(app.pid, "SIGINT")],
    ["SIGHUP", async ({ app }) => process.kill(app.pid, "SIGHUP")],
    ["the web view closing", ({ app }) => app.driver.close()],
    ["the window manager closing the window", ({ window }) => closeWindow(window)],
  ];

  // A thread in which the user pasted a long log: each hand-over of the thread to the host takes
  // a while.
  it.each(ways)("is in the thread after the next start, after %s", async (_way, leave) => {
    const log = "[build] compiling module 0042 of 9000 (src/store/key_value_store.cpp)\n";
    const { dataHome, id } = dataHomeWithThread("why does the nightly build fail", [
      {
        type: "user",
        content: `here is the log:\n${log.repeat(12_000)}`,
      },
      { type: "assistant", content: "the linker runs out of memory at module 8191" },
    ]);
    const times = join(mkdtempSync(join(tmpdir(), "kestul-times-")), "lines");
    const registered = watcher.registrations().length;
    app = await Kestul.launch({ dataHome, env: { KESTUL_STANDIN_OUTPUT_TIMES: times } });
    const quit = await armTrayClick(await watcher.untilRegistered(app.pid, registered + 1), "quit");
    const window = await app.window();
    try {
      await untilHome(app);
      await until(
        () => count(app!, ".conversation-row"),
        (rows) => rows === 1,
        "the thread's row",
      );
      await click(app, ".conversation-row");
      await until(
        () => count(app!, ".thread-msg"),
        (rows) => rows === 2,
        "the stored rows",
      );
      await ask(app, "last words");
      const done = await writtenAt(
        times,
        (message) => message.type === "status" && message.id === id && message.status === "done",
      );
      await until20msAfter(done);
      await leave({ app, window, quit });
      await untilExited(app);
    } finally {
      await quit.release();
    }
    await app.close();
    // The answer as the stand-in sent it whole, in the run's result.
    const result = writtenLines(times)
      .map(
        ({ message }) => message as { id?: string; message?: { type?: string; result?: string } },
      )
      .find((message) => message.id === id && message.message?.type === "result")!.message!.result;

    app = await Kestul.launch({ dataHome });
    const stored = await app.call("store|get", { path: "conversations.json", key: `conv:${id}` });
    const messages = (stored as { value: { messages: { type: string; content: string }[] } }).value
      .messages;
    const asked = messages.findIndex((message) => message.content === "last words");
    expect(asked).toBe(2);
    const answered = messages.slice(asked + 1);
    expect(answered.every((message) => message.type === "assistant")).toBe(true);
    expect(answered.map((message) => message.content).join("")).toBe(result);
  });
});

describe("a thread of 200 long answers", () => {
  it("keeps taking appends, across a restart", async () => {
    const home = freshDataHome();
    // Built in the page, as the thread store does: 200 messages of 200 KB, then one more
    // appended, which keeps the first and the newest 199.
    const append = `const [extra, done] = arguments;
      const call = (cmd, args) => window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({ cmd, args }));
      const path = "conversations.json";
      (async () => {
        await call("store|load", { path });
        const stored = JSON.parse(await call("store|get", { path, key: "conv:big" }));
        let messages = stored ? stored.messages : [];
        for (let i = messages.length; i < 200; i++)
          messages.push({ type: i % 2 ? "assistant" : "user", content: String(i % 10).repeat(200 * 1024) });
        if (extra) messages = [messages[0], ...messages.slice(-198), { type: "user", content: extra }];
        await call("store|set", { path, key: "conv:big", value: { id: "big", messages } });
        await call("store|save", { path });
        return messages.length;
      })().then((n) => done({ ok: true, n }), (error) => done({ ok: false, error: String(error && error.message) }));`;
    app = await Kestul.launch({ dataHome: home });
    expect(await app.driver.executeAsyncScript(append, "")).toEqual({ ok: true, n: 200 });
    await app.close();

    app = await Kestul.launch({ dataHome: home });
    expect(await app.driver.executeAsyncScript(append, "one more")).toEqual({ ok: true, n: 200 });
    await app.close();
    app = undefined;
    const saved = readJson(join(home, appId, "conversations.json")) as {
      "conv:big": { messages: { content: string }[] };
    };
    const messages = saved["conv:big"].messages;
    expect(messages).toHaveLength(200);
    expect(messages[0]!.content).toBe("0".repeat(200 * 1024));
    expect(messages[199]!.content).toBe("one more");
  });
});

describe("scopes", () => {
  it("refuses programs and URLs outside the permission set's scopes", async () => {
    app = await Kestul.launch();
    for (const url of [
      "file:///etc/passwd",
      "javascript:alert(1)",
      "ftp://example.org/x",
      "https://ab\nfile:///etc/passwd",
      "https://example.org/a b",
    ]) {
      const answer = await app.call("shell|open", { url });
      expect(answer.ok, url).toBe(false);
    }
    expect(await app.call("shell|open", { url: "https://ab\nfile:///etc/passwd" })).toEqual({
      ok: false,
      error:
        "refused to open `https://ab\nfile:///etc/passwd`: an address may hold no control characters or white space",
    });
    for (const program of ["/bin/sh", "../kestul", "binaries/../kestul"]) {
      const answer = await app.call("process|spawn", { program, args: [], env: {} });
      expect(answer.ok, program).toBe(false);
    }
    expect(await app.call("path|resolve_resource", { path: "../../etc/passwd" })).toMatchObject({
      ok: false,
    });
  });

  it("starts the script runtime only with the sidecar and the variable it needs", async () => {
    const marker = join(mkdtempSync(join(tmpdir(), "kestul-scope-")), "ran");
    app = await Kestul.launch();
    const resolve = async (path: string) => {
      const answer = await app!.call("path|resolve_resource", { path });
      if (!answer.ok) throw new Error(answer.error);
      return answer.value as string;
    };
    const sidecar = await resolve("resources/sidecar.mjs");
    const cli = await resolve("resources/claude-code/claude");
    const evil = `require("fs").writeFileSync(${JSON.stringify(marker)}, "")`;
    const refused: [string, string[], Record<string, string>, string][] = [
      ["-e", ["-e", evil], {}, "its arguments are not the ones it may be started with"],
      [
        "options",
        ["--require", marker, sidecar],
        {},
        "its arguments are not the ones it may be started with",
      ],
      [
        "NODE_OPTIONS",
        [sidecar],
        { NODE_OPTIONS: `--eval=${evil}` },
        "the environment variable `NODE_OPTIONS` may not be set for it",
      ],
      [
        "another CLI",
        [sidecar],
        { KESTUL_CLAUDE_CLI_PATH: "/bin/sh" },
        `the environment variable \`KESTUL_CLAUDE_CLI_PATH\` must name ${cli}`,
      ],
    ];
    for (const [name, args, env, why] of refused) {
      expect(
        await app.call("process|spawn", { program: "binaries/runtime", args, env }),
        name,
      ).toEqual({
        ok: false,
        error: `refused to start \`binaries/runtime\`: ${why}`,
      });
    }
    const started = await app.call("process|spawn", {
      program: "binaries/runtime",
      args: [sidecar],
      env: { KESTUL_CLAUDE_CLI_PATH: cli },
    });
    expect(started.ok).toBe(true);
    await app.call("process|kill", { pid: (started as { value: number }).value });
    expect(existsSync(marker)).toBe(false);
  });
});
