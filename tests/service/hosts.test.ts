// The names the service answers to and the pages it takes changes from: a page that rebinds its
// own name to the service's address, or posts from another site, gets nowhere.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hostOf, rawExchange } from "./support/rawSocket";
import { answerJson, scriptedUpstream, upstreamSettings } from "./support/scriptedUpstream";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase } from "../../driver/productService.js";
import { rawRequest } from "./support/service";

const startWith = servicesPerTest();
const serve = (args: string[] = []) => startWith(sqliteDatabase(), args);
const scratch = mkdtempSync(join(tmpdir(), "kestul-hosts-"));

let upstream: Awaited<ReturnType<typeof scriptedUpstream>>;
beforeAll(async () => {
  upstream = await scriptedUpstream(answerJson());
});
afterAll(() => upstream.close());

// Opens a sign-in as a page at `host` would: named by that host, from its origin.
const openFrom = (baseUrl: string, host: string) =>
  rawRequest(`${baseUrl}/api/auth/session`, {
    method: "POST",
    headers: { Host: host, Origin: `http://${host}`, "Content-Type": "application/json" },
    body: JSON.stringify({ sessionId: crypto.randomUUID() }),
  });

describe("the names the service answers to", () => {
  it.each([
    ["127.0.0.1:PORT", 200],
    ["localhost:PORT", 200],
    ["LocalHost:PORT", 200],
    ["[::1]:PORT", 200],
    ["rebind.attacker.example:PORT", 421],
    ["localhost.attacker.example:PORT", 421],
    ["127.0.0.1:1", 421],
    ["localhost", 421],
    ["kestul.example", 421],
  ])("a sign-in opened as %s answers %i", async (host, status) => {
    const { baseUrl } = await serve();
    const port = new URL(baseUrl).port;
    expect((await openFrom(baseUrl, host.replace("PORT", port))).status).toBe(status);
  });

  it("a page on a rebound name can neither sign in nor spend the operator's key", async () => {
    const { baseUrl, client } = await serve(upstreamSettings(upstream.url));
    const token = await client.signIn();
    const sessionId = crypto.randomUUID();
    const rebound = `rebind.attacker.example:${new URL(baseUrl).port}`;
    const headers = { Host: rebound, Origin: `http://${rebound}` };
    const asked = [
      ["POST", "/api/auth/session", JSON.stringify({ sessionId })],
      ["GET", `/auth?redirect=desktop&session_id=${sessionId}`, undefined],
      ["POST", "/auth/complete", `session_id=${sessionId}&account=mallory`],
      ["GET", `/api/auth/status?session_id=${sessionId}`, undefined],
      ["POST", "/api/agent/v1/messages", "{}"],
    ] as const;
    for (const [method, path, body] of asked) {
      const answer = await rawRequest(`${baseUrl}${path}`, {
        method,
        headers: { ...headers, Authorization: `Bearer ${token}` },
        body,
      });
      expect(answer.status, path).toBe(421);
    }
    expect(upstream.requests).toEqual([]);
    expect((await client.status(sessionId)).status).toBe(404);
  });

  it("serves the names given with --server-name, on the command line or in the file", async () => {
    const config = join(scratch, "names.json");
    writeFileSync(config, JSON.stringify({ "server-name": ["kestul.example"] }));
    const { baseUrl } = await serve(["--config", config, "--server-name", "Team.Example.ORG"]);
    for (const host of ["kestul.example", "kestul.example:8443", "team.example.org"])
      expect((await openFrom(baseUrl, host)).status, host).toBe(200);
    expect((await openFrom(baseUrl, "other.example")).status).toBe(421);
  });

  it("a request without a Host answers 400", async () => {
    const { baseUrl } = await serve();
    const answer = await rawExchange(
      baseUrl,
      "GET /api/releases/latest?target=linux&arch=x86_64&current_version=0.0.3 HTTP/1.0\r\n\r\n",
    );
    expect(answer.status).toBe(400);
  });
});

describe("the pages whose changes the service takes", () => {
  it.each([
    ["no Origin", 200, {}],
    ["the desktop page's origin", 200, { Origin: "app://localhost" }],
    ["the service's own origin", 200, { Origin: "http://127.0.0.1:PORT" }],
    ["the service's own origin by another of its names", 200, { Origin: "http://localhost:PORT" }],
    [
      "the opaque origin the sign-in page's own form sends",
      200,
      { Origin: "null", "Sec-Fetch-Site": "same-origin" },
    ],
    ["another site", 403, { Origin: "http://evil.example" }],
    ["the service's name on another port", 403, { Origin: "http://127.0.0.1:1" }],
    ["an opaque origin from another site", 403, { Origin: "null", "Sec-Fetch-Site": "cross-site" }],
  ])("a sign-in opened from %s answers %i", async (_case, status, headers) => {
    const { baseUrl } = await serve();
    const port = new URL(baseUrl).port;
    const answer = await rawRequest(`${baseUrl}/api/auth/session`, {
      method: "POST",
      headers: {
        ...Object.fromEntries(
          Object.entries(headers).map(([name, value]) => [name, value.replace("PORT", port)]),
        ),
        "Content-Type": "application/json",
      },
      body: JSON.stringify({ sessionId: crypto.randomUUID() }),
    });
    expect(answer.status).toBe(status);
  });

  it("another site's page may still ask what changes nothing, without being let read it", async () => {
    const { baseUrl } = await serve();
    const answer = await rawRequest(
      `${baseUrl}/api/auth/status?session_id=${crypto.randomUUID()}`,
      {
        headers: { Host: hostOf(baseUrl), Origin: "http://evil.example" },
      },
    );
    expect(answer.status).toBe(404);
    expect(answer.headers["access-control-allow-origin"]).toBeUndefined();
  });
});
