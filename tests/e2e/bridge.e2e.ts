// The command bridge of the real program: names, arguments, permissions, malformed traffic.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { commandNames } from "../../interface/host/commands.js";
import { execFile } from "node:child_process";
import { Kestul, executable } from "../../driver/kestul.js";
import { geometry } from "../../driver/x11.js";

describe("command bridge", () => {
  let app: Kestul;

  beforeAll(async () => {
    app = await Kestul.launch();
  });
  afterAll(() => app.close());

  it("rejects unknown names and bad arguments with their exact texts", async () => {
    const cases: [string, unknown, string][] = [
      ["Resize_window", { height: 10 }, "Command Resize_window not found"],
      ["resize_window ", { height: 10 }, "Command resize_window  not found"],
      ["frobnicate", {}, "Command frobnicate not found"],
      [
        "resize_window",
        { height: "500" },
        'invalid args `height` for command `resize_window`: invalid type: string "500", expected a number',
      ],
      ["set_pinned", {}, "invalid args `pinned` for command `set_pinned`: missing field `pinned`"],
    ];
    for (const [cmd, args, error] of cases) {
      expect(await app.call(cmd, args), cmd).toEqual({ ok: false, error });
    }
  });

  it("never lets a call outside the permission set reach its handler", async () => {
    const window = await app.window();
    const before = await geometry(window);
    for (const [cmd, args] of [
      ["window|set_position", { x: 5, y: 5 }],
      ["window|set_size", { width: 100, height: 100 }],
      ["window|show", {}],
    ] as const) {
      expect(await app.call(cmd, args)).toEqual({ ok: false, error: `Command ${cmd} not allowed` });
    }
    await app.call("path|home_dir"); // a round trip after the refused ones
    expect(await geometry(window)).toEqual(before);
  });

  it("refuses malformed traffic, naming the problem, and keeps answering", async () => {
    const deep = "[".repeat(5000) + "]".repeat(5000);
    const cases: [unknown, string][] = [
      [
        "not json",
        "malformed request: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last read: 'no'",
      ],
      [JSON.stringify([1, 2]), "malformed request: expected a JSON object, got an array"],
      [JSON.stringify({ cmd: 42 }), "malformed request: `cmd` must be a string"],
      [
        `{"cmd":"set_pinned","args":${deep}}`,
        "malformed request: parse error: nesting deeper than 1024 levels",
      ],
      [
        JSON.stringify({ cmd: "set_pinned", args: { pinned: "yes" } }),
        'invalid args `pinned` for command `set_pinned`: invalid type: string "yes", expected a boolean',
      ],
      [JSON.stringify({ cmd: "no_such_command" }), "Command no_such_command not found"],
      [42, "malformed request: expected a JSON text"],
      [{ cmd: "resize_window" }, "malformed request: expected a JSON text"],
    ];
    for (const [message, error] of cases) {
      expect(await app.post(message)).toEqual({ ok: false, error });
    }
    // Built in the page: a quarter of a gigabyte is no message to send through the driver.
    const refused = (await app.driver.executeAsyncScript(
      `const done = arguments[0];
       const pad = "x".repeat(256 * 1024 * 1024);
       window.webkit.messageHandlers.bridge
         .postMessage('{"cmd":"set_pinned","args":{"pinned":false,"pad":"' + pad + '"}}')
         .then(() => done("answered"), (error) => done(error.message));`,
    )) as string;
    expect(refused).toMatch(/^request too large: \d+ bytes, the limit is 268435456$/);
    expect((await app.call("path|home_dir")).ok).toBe(true);
  });

  it("stores a text cut inside a character, with the lone half as U+FFFD", async () => {
    const path = "cut.json";
    const title = "\u{1F600}".repeat(3).slice(0, 5); // two faces and the first half of a third
    expect(await app.call("store|set", { path, key: "title", value: title })).toEqual({
      ok: true,
      value: null,
    });
    expect(await app.call("store|get", { path, key: "title" })).toEqual({
      ok: true,
      value: "\u{1F600}\u{1F600}\uFFFD",
    });
  });

  it("serves the embedded page and nothing else on its scheme", async () => {
    const fetched = (await app.driver.executeAsyncScript(
      `const done = arguments[0];
       const paths = ["/index.html", "/main.js", "/missing.css", "/../../etc/passwd", "/%69ndex.html"];
       Promise.all(paths.map((p) => fetch("app://localhost" + p).then(
         async (r) => [p, r.status, (await r.text()).slice(0, 15)],
         (e) => [p, 0, String(e)])))
         .then(done);`,
    )) as [string, number, string][];
    expect(fetched).toEqual([
      ["/index.html", 200, "<!doctype html>"],
      ["/main.js", 200, expect.any(String)],
      ["/missing.css", 404, "not found"],
      ["/../../etc/passwd", expect.any(Number), expect.not.stringContaining("root:")],
      ["/%69ndex.html", 404, "not found"],
    ]);
  });

  it("runs no script but the page's own files", async () => {
    const outcome = (await app.driver.executeAsyncScript(
      `const done = arguments[0];
       const inline = document.createElement("script");
       inline.textContent = "window.__inlineRan = true;";
       document.head.appendChild(inline);
       const injected = document.createElement("script");
       injected.src = "data:text/javascript,window.__dataRan=true";
       document.head.appendChild(injected);
       let evaluated = "ran";
       try { new Function("return 1")(); } catch (error) { evaluated = error.name; }
       setTimeout(() => fetch("app://localhost/index.html").then((response) => done({
         inline: window.__inlineRan === true,
         data: window.__dataRan === true,
         evaluated,
         policy: response.headers.get("content-security-policy"),
       })), 300);`,
    )) as { inline: boolean; data: boolean; evaluated: string; policy: string | null };
    expect(outcome).toMatchObject({ inline: false, data: false, evaluated: "EvalError" });
    expect(outcome.policy).toMatch(/script-src 'self';/);
    expect(outcome.policy).toMatch(/connect-src 'self' http:\/\/127\.0\.0\.1:8787;/);
  });

  it("knows every command the interface calls", async () => {
    for (const name of commandNames) {
      const answer = await app.call(name, {});
      if (!answer.ok) {
        expect(answer.error, name).not.toMatch(/ not (found|allowed)$/);
      }
    }
  });
});

describe("start-up", () => {
  it("ends with status 101 and says why when the application cannot be built", async () => {
    const result = await new Promise<{ code: number | null; stderr: string }>((resolve) => {
      execFile(executable, [], { env: { ...process.env, DISPLAY: "" } }, (error, _out, stderr) =>
        resolve({ code: error ? (error.code as number) : 0, stderr }),
      );
    });
    expect(result.code).toBe(101);
    expect(result.stderr).toMatch(/^error while building application: /m);
  });
});
