// What the service does under load and bad input, and how it answers the page's preflights.
import { describe, expect, it } from "vitest";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase } from "../../driver/productService.js";
import { rawRequest } from "./support/service";

const startWith = servicesPerTest();
const serve = (args: string[] = []) => startWith(sqliteDatabase(), args);

describe("CORS for the desktop page", () => {
  it.each([
    ["app://localhost", 204, "app://localhost"],
    ["https://extra.example", 204, "https://extra.example"],
    ["http://evil.example", 403, null],
    ["app://localhost.evil.example", 403, null],
  ])("a preflight from %s answers %i", async (origin, status, allowOrigin) => {
    const { baseUrl } = await serve(["--allow-origin", "https://extra.example"]);
    for (const path of ["/api/auth/session", "/api/auth/revoke", "/api/auth/status"]) {
      const response = await fetch(`${baseUrl}${path}`, {
        method: "OPTIONS",
        headers: {
          Origin: origin,
          "Access-Control-Request-Method": "POST",
          "Access-Control-Request-Headers": "content-type,x-api-key",
        },
      });
      expect(response.status, path).toBe(status);
      expect(response.headers.get("access-control-allow-origin")).toBe(allowOrigin);
      if (allowOrigin) {
        expect(response.headers.get("access-control-allow-methods")?.split(/,\s*/)).toEqual(
          expect.arrayContaining(["GET", "POST"]),
        );
        expect(
          response.headers.get("access-control-allow-headers")?.toLowerCase().split(/,\s*/),
        ).toEqual(expect.arrayContaining(["content-type", "x-api-key"]));
      }
    }
  });

  it("the page's own requests carry the allowed origin back, others' do not", async () => {
    const { client } = await serve();
    const fromPage = await client.post(
      "/api/auth/session",
      { sessionId: crypto.randomUUID() },
      { Origin: "app://localhost" },
    );
    expect(fromPage.status).toBe(200);
    expect(fromPage.headers.get("access-control-allow-origin")).toBe("app://localhost");
    const fromElsewhere = await client.post(
      "/api/auth/session",
      { sessionId: crypto.randomUUID() },
      { Origin: "http://evil.example" },
    );
    expect(fromElsewhere.headers.get("access-control-allow-origin")).toBeNull();
  });
});

describe("bounded bodies", () => {
  it.each(["/api/auth/session", "/api/auth/revoke", "/auth/complete"])(
    "a body over 64 KiB to %s answers 413",
    async (path) => {
      const { baseUrl } = await serve();
      const body = JSON.stringify({
        sessionId: crypto.randomUUID(),
        padding: "x".repeat(64 * 1024),
      });
      const answer = await rawRequest(`${baseUrl}${path}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body,
      });
      expect(answer.status).toBe(413);
    },
  );

  it("refuses a body announced too large without waiting for it", async () => {
    const { baseUrl } = await serve();
    for (const path of ["/api/auth/session", "/api/agent/v1/messages"]) {
      const answer = await rawRequest(`${baseUrl}${path}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "Content-Length": String(10 * 2 ** 30) },
        body: "{}",
      });
      expect(answer.status, path).toBe(413);
    }
  });

  it("the agent's requests may be larger, up to their own limit, and are refused in the model API's form past it", async () => {
    const { baseUrl } = await serve();
    const headers = { "Content-Type": "application/json" };
    const within = await rawRequest(`${baseUrl}/api/agent/v1/messages`, {
      method: "POST",
      headers,
      body: JSON.stringify({ messages: "x".repeat(1024 * 1024) }),
    });
    expect(within.status).toBe(401);
    const beyond = await rawRequest(`${baseUrl}/api/agent/v1/messages`, {
      method: "POST",
      headers: { ...headers, "Content-Length": String(32 * 2 ** 20 + 1) },
      body: "{}",
    });
    expect(beyond.status).toBe(413);
    expect(JSON.parse(beyond.body)).toEqual({
      type: "error",
      error: { type: "request_too_large", message: expect.any(String) },
    });
  });

  it("a body without a length answers 411 outside the agent's requests", async () => {
    const { baseUrl } = await serve();
    const answer = await rawRequest(`${baseUrl}/api/auth/session`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ sessionId: crypto.randomUUID() }),
      chunked: true,
    });
    expect(answer.status).toBe(411);
  });

  it("drops a connection whose request is not HTTP, and goes on serving", async () => {
    const { baseUrl, client } = await serve();
    const { connect } = await import("node:net");
    const url = new URL(baseUrl);
    const reply = await new Promise<string>((resolveReply) => {
      const socket = connect(Number(url.port), url.hostname, () =>
        socket.end("\x00\xffGARBAGE\r\n\r\n"),
      );
      let text = "";
      socket.on("data", (chunk) => (text += chunk.toString("latin1")));
      socket.on("close", () => resolveReply(text));
    });
    // The library answers 400 when it has read the garbage before the client closed, else it
    // just drops the connection.
    expect(["", "HTTP/1.1 400"]).toContain(reply.slice(0, 12));
    expect(
      (await client.post("/api/auth/session", { sessionId: crypto.randomUUID() })).status,
    ).toBe(200);
  });
});

describe("what it does not serve", () => {
  it.each([
    ["an unknown path", "GET", "/api/nothing-here"],
    ["the revocation asked with GET", "GET", "/api/auth/revoke"],
    ["the sign-in asked with PUT", "PUT", "/api/auth/session"],
  ])("%s answers 404", async (_case, method, path) => {
    const { baseUrl } = await serve();
    expect((await fetch(`${baseUrl}${path}`, { method })).status).toBe(404);
  });
});

describe("bounded rates", () => {
  it("answers 429 past the burst, in the model API's form on the agent's paths", async () => {
    const { baseUrl, client } = await serve(["--rate-limit", "0.01", "--rate-burst", "5"]);
    for (let index = 0; index < 5; index++)
      expect((await client.status(crypto.randomUUID())).status).toBe(404);
    const refused = await fetch(`${baseUrl}/api/auth/status?session_id=${crypto.randomUUID()}`);
    expect(refused.status).toBe(429);
    expect(refused.headers.get("retry-after")).toBe("1");
    const agent = await client.post("/api/agent/v1/messages", {});
    expect(agent.status).toBe(429);
    expect(await agent.json()).toEqual({
      type: "error",
      error: { type: "rate_limit_error", message: expect.any(String) },
    });
  });
});

describe("under load", () => {
  it("answers 1,000 concurrent status polls, each on a connection of its own", async () => {
    const { baseUrl, client } = await serve(["--rate-limit", "100000", "--rate-burst", "100000"]);
    const sessionId = crypto.randomUUID();
    await client.post("/api/auth/session", { sessionId });
    const answers = await Promise.all(
      Array.from({ length: 1000 }, () =>
        rawRequest(`${baseUrl}/api/auth/status?session_id=${sessionId}`),
      ),
    );
    expect(
      answers.filter(
        (answer) => answer.status === 200 && JSON.parse(answer.body).status === "pending",
      ),
    ).toHaveLength(1000);
  });
});
