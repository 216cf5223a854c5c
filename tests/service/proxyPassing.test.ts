// What the agent proxy passes on and what it keeps back, against a model API stand-in that the
// test scripts: the path it forwards to, the headers either way, the methods it takes, and how
// long it holds a request whose client has gone.
import type { IncomingMessage, ServerResponse } from "node:http";
import { afterEach, describe, expect, it } from "vitest";
import {
  answerJson,
  headerValues,
  scriptedUpstream,
  upstreamSettings,
} from "./support/scriptedUpstream";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase, type ServiceClient } from "../../driver/productService.js";
import { until } from "../../driver/until.js";
import { rawRequest } from "./support/service";

const startWith = servicesPerTest();

let upstream: Awaited<ReturnType<typeof scriptedUpstream>> | undefined;
afterEach(async () => {
  await upstream?.close();
  upstream = undefined;
});

// The service in front of a stand-in that answers every request with `answer`; the service
// forwards to the stand-in's /model/v1/….
async function proxyTo(
  answer: (request: IncomingMessage, response: ServerResponse) => void,
  args: string[] = [],
) {
  upstream = await scriptedUpstream(answer);
  const { client, baseUrl } = await startWith(sqliteDatabase(), [
    ...upstreamSettings(`${upstream.url}/model`),
    ...args,
  ]);
  return { client, baseUrl, upstream, token: await client.signIn() };
}

const answerMessage = answerJson('{"type":"message"}');

function ask(client: ServiceClient, token: string, signal?: AbortSignal) {
  return fetch(`${client.baseUrl}/api/agent/v1/messages`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify({ model: "stand-in", max_tokens: 100, stream: true, messages: [] }),
    signal,
  });
}

describe("the path the proxy forwards to", () => {
  it.each([
    ["/%61%70%69/agent/v1/messages", "/model/v1/messages"],
    ["/api/%61gent/v1/messages", "/model/v1/messages"],
    ["/api/agent/v1/m%65ssages?beta=true", "/model/v1/messages?beta=true"],
    ["/api/agent/v1/files/a%2Fb", "/model/v1/files/a%2Fb"],
    ["/api/agent/v1/files/a%20b", "/model/v1/files/a%20b"],
  ])("%s reaches the model API as %s", async (path, forwarded) => {
    const { baseUrl, upstream, token } = await proxyTo(answerMessage);
    const answer = await rawRequest(baseUrl, {
      path,
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: "{}",
    });
    expect(answer.status).toBe(200);
    expect(upstream.requests.map((request) => request.url)).toEqual([forwarded]);
  });
});

describe("the headers the proxy passes", () => {
  it("keeps every anthropic-beta, invents no Content-Type, and passes no cookie or hop-by-hop header either way", async () => {
    const { baseUrl, upstream, token } = await proxyTo((_request, response) => {
      response.writeHead(200, {
        "Content-Type": "application/json",
        "request-id": "req_1",
        "Set-Cookie": "session=upstream",
        "Proxy-Authenticate": "Basic",
        "Keep-Alive": "timeout=5",
        Connection: "keep-alive, x-hop",
        "x-hop": "1",
      });
      response.end('{"type":"message"}');
    });
    const answer = await rawRequest(`${baseUrl}/api/agent/v1/messages`, {
      method: "POST",
      headers: {
        Authorization: `Bearer ${token}`,
        "anthropic-beta": ["tools-2024", "files-2025"],
        Cookie: "kept=no",
        "Proxy-Authorization": "Basic abc",
        TE: "trailers",
        Connection: "keep-alive, x-private",
        "x-private": "1",
      },
      body: "{}",
    });
    expect(answer.status).toBe(200);
    expect(answer.body).toBe('{"type":"message"}');
    expect(answer.headers["content-type"]).toBe("application/json");
    expect(answer.headers["request-id"]).toBe("req_1");
    for (const name of ["set-cookie", "proxy-authenticate", "keep-alive", "x-hop"])
      expect(answer.headers[name], name).toBeUndefined();

    const [seen] = upstream.requests;
    expect(headerValues(seen!, "anthropic-beta").join(", ")).toBe("tools-2024, files-2025");
    for (const name of ["content-type", "cookie", "proxy-authorization", "te", "x-private"])
      expect(headerValues(seen!, name), name).toEqual([]);
  });
});

describe("the methods the proxy takes", () => {
  it.each(["HEAD", "PUT", "DELETE", "PATCH"])(
    "%s answers 405 and forwards nothing",
    async (method) => {
      const { baseUrl, upstream, token } = await proxyTo(answerMessage);
      const answer = await rawRequest(`${baseUrl}/api/agent/v1/messages`, {
        method,
        headers: { Authorization: `Bearer ${token}` },
      });
      expect(answer.status).toBe(405);
      expect(upstream.requests).toEqual([]);
    },
  );
});

describe("requests whose client has gone", () => {
  it.each([
    ["never answers", () => {}],
    [
      "stops after its first piece",
      (_request: IncomingMessage, response: ServerResponse) => {
        response.writeHead(200, { "Content-Type": "text/event-stream" });
        response.write("event: ping\ndata: {}\n\n");
      },
    ],
  ])("end at once at a model API that %s, and hold up nothing", async (_case, answer) => {
    const { client, upstream, token } = await proxyTo(answer, ["--threads", "4"]);
    const leaving = Array.from({ length: 4 }, () => new AbortController());
    const asked = leaving.map((stop) => ask(client, token, stop.signal).catch(() => null));
    await upstream.arrived(4);
    expect(upstream.openConnections()).toBe(4);
    for (const stop of leaving) stop.abort();
    await Promise.all(asked);
    await until(
      async () => upstream.openConnections(),
      (open) => open === 0,
      "no connection left",
      5_000,
      20,
    );
    expect((await client.status(crypto.randomUUID())).status).toBe(404);
  });

  it("an account has at most --requests-per-account requests under way; others are not held up", async () => {
    const { client, upstream, token } = await proxyTo(() => {}, ["--requests-per-account", "2"]);
    const stops = [new AbortController(), new AbortController()];
    const held = stops.map((stop) => ask(client, token, stop.signal).catch(() => null));
    await upstream.arrived(2);
    const refused = await ask(client, token);
    expect(refused.status).toBe(429);
    expect(await refused.json()).toEqual({
      type: "error",
      error: { type: "rate_limit_error", message: expect.any(String) },
    });
    const otherAccount = await client.signIn("bob");
    const elsewhere = new AbortController();
    const other = ask(client, otherAccount, elsewhere.signal).catch(() => null);
    await upstream.arrived(3);
    stops[0]!.abort();
    await held[0];
    await until(
      async () => upstream.openConnections(),
      (open) => open === 2,
      "one connection freed",
      5_000,
      20,
    );
    const again = new AbortController();
    const next = ask(client, token, again.signal).catch(() => null);
    await upstream.arrived(4);
    for (const stop of [stops[1]!, elsewhere, again]) stop.abort();
    await Promise.all([...held, other, next]);
  });
});
