import { connect } from "node:net";
import { networkInterfaces } from "node:os";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ServerProcess, ServiceProcess } from "./service-process";

let service: ServerProcess;
let baseUrl: string;

beforeAll(async () => {
  ({ service, baseUrl } = await ServiceProcess.start(["--allow-origin", "https://extra.example"]));
});
afterAll(async () => service.stop());
beforeEach(async () => {
  await post("/__control/reset", {});
});

function post(path: string, body: unknown, headers: Record<string, string> = {}) {
  return fetch(`${baseUrl}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", ...headers },
    body: typeof body === "string" ? body : JSON.stringify(body),
  });
}

async function getJson(path: string) {
  const response = await fetch(`${baseUrl}${path}`);
  return { status: response.status, body: await response.json() };
}

const signInStatus = (sessionId: string) => getJson(`/api/auth/status?session_id=${encodeURIComponent(sessionId)}`);

async function state() {
  return (await getJson("/__control/state")).body;
}

function connectOutcome(host: string, port: number): Promise<string> {
  return new Promise((resolve) => {
    const socket = connect({ host, port });
    socket.on("connect", () => {
      socket.destroy();
      resolve("connected");
    });
    socket.on("error", (error: NodeJS.ErrnoException) => resolve(error.code ?? error.message));
  });
}

async function signedInToken(account?: string) {
  const sessionId = crypto.randomUUID();
  await post("/api/auth/session", { sessionId });
  return (await (await post("/__control/complete", { sessionId, account })).json()).token as string;
}

describe("stand-in web service binding", () => {
  it("announces a loopback address and answers there", async () => {
    expect(baseUrl).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
    expect((await fetch(`${baseUrl}/api/releases/latest`)).status).toBe(204);
  });

  it("accepts no connection on any other address", async () => {
    const port = Number(new URL(baseUrl).port);
    const elsewhere = ["127.0.0.2", ...Object.values(networkInterfaces()).flat().flatMap((address) => (address && !address.internal && address.family === "IPv4" ? [address.address] : []))];
    expect(await connectOutcome("127.0.0.1", port)).toBe("connected");
    for (const host of elsewhere) expect(await connectOutcome(host, port), host).toBe("ECONNREFUSED");
  });

  it.each([
    [["--port", "not-a-number"]],
    [["--port", "70000"]],
    [["--verbose"]],
    [["--allow-origin"]],
  ])("refuses the arguments %j with status 2", async (args) => {
    expect(await ServiceProcess.run(args).exited).toEqual({ code: 2, signal: null });
  });
});

describe("stand-in web service CORS", () => {
  it.each([
    ["app://localhost", 204, "app://localhost"],
    ["http://localhost:1420", 204, "http://localhost:1420"],
    ["https://extra.example", 204, "https://extra.example"],
    ["http://evil.example", 403, null],
    ["app://localhost.evil.example", 403, null],
  ])("preflight from %s answers %i", async (origin, status, allowOrigin) => {
    const response = await fetch(`${baseUrl}/api/auth/revoke`, {
      method: "OPTIONS",
      headers: { Origin: origin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type,x-api-key" },
    });
    expect(response.status).toBe(status);
    expect(response.headers.get("access-control-allow-origin")).toBe(allowOrigin);
    if (allowOrigin) {
      expect(response.headers.get("access-control-allow-methods")?.split(/,\s*/)).toEqual(expect.arrayContaining(["GET", "POST"]));
      expect(response.headers.get("access-control-allow-headers")?.toLowerCase().split(/,\s*/)).toEqual(expect.arrayContaining(["content-type", "x-api-key"]));
    }
  });

  it.each([
    ["app://localhost", "app://localhost"],
    ["http://evil.example", null],
  ])("a request from %s gets Access-Control-Allow-Origin %s", async (origin, allowOrigin) => {
    const response = await post("/api/auth/session", { sessionId: crypto.randomUUID() }, { Origin: origin });
    expect(response.status).toBe(200);
    expect(response.headers.get("access-control-allow-origin")).toBe(allowOrigin);
  });
});

describe("stand-in web service sign-in", () => {
  it("stays pending until a token is bound, then answers complete with it", async () => {
    const sessionId = crypto.randomUUID();
    expect((await post("/api/auth/session", { sessionId })).status).toBe(200);
    expect(await signInStatus(sessionId)).toEqual({ status: 200, body: { status: "pending" } });

    const { token } = await (await post("/__control/complete", { sessionId })).json();
    expect(token).toMatch(/^[A-Za-z0-9_-]{40,}$/);
    expect(await signInStatus(sessionId)).toEqual({ status: 200, body: { status: "complete", token } });

    const seen = await state();
    expect(seen.sessions).toEqual([{ sessionId, status: "complete", token }]);
    expect(seen.tokens).toEqual([expect.objectContaining({ token, revoked: false })]);
    expect(seen.requests[0]).toMatchObject({ method: "POST", path: "/api/auth/session", body: { sessionId } });
    expect(seen.requests[0].headers["content-type"]).toBe("application/json");
  });

  it("binds the token a test gives", async () => {
    const sessionId = crypto.randomUUID();
    await post("/api/auth/session", { sessionId });
    expect(await (await post("/__control/complete", { sessionId, token: "chosen-token" })).json()).toEqual({ token: "chosen-token" });
    expect((await signInStatus(sessionId)).body).toEqual({ status: "complete", token: "chosen-token" });
  });

  it("completes through the browser page's sign in button", async () => {
    const sessionId = crypto.randomUUID();
    await post("/api/auth/session", { sessionId });
    const page = await fetch(`${baseUrl}/auth?redirect=desktop&session_id=${sessionId}`);
    expect(page.status).toBe(200);
    const html = await page.text();
    const form = /<form method="post" action="([^"]+)">[\s\S]*name="session_id" value="([^"]+)"[\s\S]*<button[^>]*>sign in<\/button>/.exec(html);
    expect(form?.[2]).toBe(sessionId);

    const done = await fetch(new URL(form![1]!, baseUrl), { method: "POST", body: new URLSearchParams({ session_id: sessionId }) });
    expect(done.status).toBe(200);
    expect(await done.text()).toContain("return to kestul");
    const { body } = await signInStatus(sessionId);
    expect(body).toEqual({ status: "complete", token: expect.stringMatching(/^[A-Za-z0-9_-]{40,}$/) });
    expect(body.token).not.toBe(await signedInToken());
  });

  it("escapes the session id it puts into the page", async () => {
    const html = await (await fetch(`${baseUrl}/auth?redirect=desktop&session_id=${encodeURIComponent('"><script>x</script>')}`)).text();
    expect(html).not.toContain("<script>");
    expect(html).toContain("&#34;&#62;&#60;script&#62;");
  });

  it("answers expired after an expiry, and no completion revives it", async () => {
    const sessionId = crypto.randomUUID();
    await post("/api/auth/session", { sessionId });
    await post("/__control/expire", { sessionId });
    expect((await signInStatus(sessionId)).body).toEqual({ status: "expired" });
    expect((await fetch(`${baseUrl}/auth/complete`, { method: "POST", body: new URLSearchParams({ session_id: sessionId }) })).status).toBe(410);
    expect((await post("/__control/complete", { sessionId })).status).toBe(409);
    expect((await signInStatus(sessionId)).body).toEqual({ status: "expired" });
  });

  it.each([
    ["an unknown session", "/api/auth/status?session_id=never-started", 404],
    ["no session id", "/api/auth/status", 404],
  ])("answers a status request for %s with a status other than complete", async (_, path, status) => {
    const answer = await getJson(path);
    expect(answer.status).toBe(status);
    expect(answer.body.status).not.toBe("complete");
  });

  it.each([
    ["no sessionId", { other: 1 }],
    ["an empty sessionId", { sessionId: "" }],
    ["a sessionId that is no text", { sessionId: 7 }],
    ["a body that is no JSON", "{not json"],
  ])("refuses a session request with %s", async (_, body) => {
    expect((await post("/api/auth/session", body)).status).toBe(400);
  });
});

describe("stand-in web service revocation", () => {
  it.each([
    ["no x-api-key", {}, { scope: "self" }, 401],
    ["an unknown x-api-key", { "x-api-key": "made-up" }, { scope: "self" }, 401],
    ["an unknown scope", null, { scope: "everything" }, 400],
  ])("refuses %s", async (_, headers, body, status) => {
    const token = await signedInToken();
    expect((await post("/api/auth/revoke", body, headers ?? { "x-api-key": token })).status).toBe(status);
    expect((await state()).tokens).toEqual([{ token, account: "local-user", revoked: false }]);
  });

  it('"self" revokes the caller\'s token only, which then stops working', async () => {
    const mine = await signedInToken();
    const other = await signedInToken();
    const response = await post("/api/auth/revoke", { scope: "self" }, { "x-api-key": mine });
    expect(response.status).toBe(200);
    expect((await post("/api/auth/revoke", { scope: "self" }, { "x-api-key": mine })).status).toBe(401);
    const seen = await state();
    expect(seen.tokens).toEqual([
      { token: mine, account: "local-user", revoked: true },
      { token: other, account: "local-user", revoked: false },
    ]);
    expect(seen.revocations).toEqual([{ token: mine, scope: "self", revoked: [mine] }]);
  });

  it('"all-other" revokes the account\'s other live tokens and counts them', async () => {
    const mine = await signedInToken();
    const { tokens: extra } = await (await post("/__control/issue-tokens", { count: 3 })).json();
    const { tokens: stranger } = await (await post("/__control/issue-tokens", { count: 2, account: "someone-else" })).json();
    await post("/api/auth/revoke", { scope: "self" }, { "x-api-key": extra[0] });

    const first = await post("/api/auth/revoke", { scope: "all-other" }, { "x-api-key": mine });
    expect(first.status).toBe(200);
    expect(await first.json()).toEqual({ revoked: 2 });
    expect(await (await post("/api/auth/revoke", { scope: "all-other" }, { "x-api-key": mine })).json()).toEqual({ revoked: 0 });

    const seen = await state();
    const revoked = Object.fromEntries(seen.tokens.map((entry: { token: string; revoked: boolean }) => [entry.token, entry.revoked]));
    expect(revoked).toEqual({ [mine]: false, [extra[0]]: true, [extra[1]]: true, [extra[2]]: true, [stranger[0]]: false, [stranger[1]]: false });
    expect(seen.revocations.map(({ token, scope }: { token: string; scope: string }) => ({ token, scope }))).toEqual([
      { token: extra[0], scope: "self" },
      { token: mine, scope: "all-other" },
      { token: mine, scope: "all-other" },
    ]);
  });
});

describe("stand-in web service controls and odd requests", () => {
  it("answers 204 for the release manifest, whatever the version", async () => {
    const response = await fetch(`${baseUrl}/api/releases/latest?target=linux&arch=x86_64&current_version=0.1.0`);
    expect(response.status).toBe(204);
    expect((await state()).requests.at(-1).url).toBe("/api/releases/latest?target=linux&arch=x86_64&current_version=0.1.0");
  });

  it("fails the next requests to a path as told, then answers normally again", async () => {
    await post("/__control/fail", { path: "/api/auth/session", status: 503, count: 2 });
    const statuses = [];
    for (let attempt = 0; attempt < 3; attempt += 1) statuses.push((await post("/api/auth/session", { sessionId: `s${attempt}` })).status);
    expect(statuses).toEqual([503, 503, 200]);
    expect((await state()).sessions.map((session: { sessionId: string }) => session.sessionId)).toEqual(["s2"]);
  });

  it("drops the connection for a failure with status 0", async () => {
    await post("/__control/fail", { path: "/api/auth/session", status: 0 });
    await expect(post("/api/auth/session", { sessionId: "dropped" })).rejects.toThrow();
    expect((await post("/api/auth/session", { sessionId: "kept" })).status).toBe(200);
  });

  it("holds a delayed path's answer while other requests are answered", async () => {
    await post("/__control/delay", { path: "/api/auth/status", ms: 400 });
    const finished: string[] = [];
    const slow = signInStatus("x").then(() => finished.push("delayed"));
    await fetch(`${baseUrl}/api/releases/latest`).then(() => finished.push("other"));
    await slow;
    expect(finished).toEqual(["other", "delayed"]);
  });

  it("forgets sign-ins, tokens, revocations, failures and the request log on reset", async () => {
    const token = await signedInToken();
    await post("/api/auth/revoke", { scope: "self" }, { "x-api-key": token });
    await post("/__control/fail", { path: "/api/auth/status", status: 500 });
    await post("/__control/reset", {});
    expect(await state()).toEqual({ sessions: [], tokens: [], revocations: [], failures: {}, delays: {}, requests: [] });
  });

  it.each([
    ["an unknown path", () => fetch(`${baseUrl}/api/nothing-here`), 404],
    ["a wrong method", () => fetch(`${baseUrl}/api/auth/revoke`), 405],
    ["a body over the size limit", () => post("/api/auth/session", { sessionId: "x".repeat(100_000) }), 413],
    ["a control request without a JSON object", () => post("/__control/fail", "[1]"), 400],
    ["a failure status out of range", () => post("/__control/fail", { path: "/api/auth/status", status: 99 }), 400],
  ])("answers %s with the fitting status", async (_, request, status) => {
    expect((await request()).status).toBe(status);
  });
});
