// What the service reads of a request before it answers: a head within its limits and its
// deadline, and a body only once the head has earned it, never past its route's limit.
import { once } from "node:events";
import { request as httpRequest } from "node:http";
import type { Socket } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { connectTo, hostOf, rawExchange } from "./support/rawSocket";
import { answerJson, scriptedUpstream, upstreamSettings } from "./support/scriptedUpstream";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase } from "../../driver/productService.js";
import { until } from "../../driver/until.js";

const startWith = servicesPerTest();
const serve = (args: string[] = []) => startWith(sqliteDatabase(), args);
const MiB = 1024 * 1024;

let upstream: Awaited<ReturnType<typeof scriptedUpstream>>;
beforeEach(async () => {
  upstream = await scriptedUpstream(answerJson());
});
afterEach(() => upstream.close());

// Sends a chunked body piece by piece, `pauseMs` apart, until all are sent or the service has
// answered; says how many pieces had gone when the answer came.
function sendInPieces(
  baseUrl: string,
  path: string,
  headers: Record<string, string>,
  { pieces, pauseMs = 0 }: { pieces: number; pauseMs?: number },
) {
  const { hostname, port } = new URL(baseUrl);
  return new Promise<{ status: number; body: string; sentBeforeAnswer: number }>(
    (resolveAnswer, reject) => {
      let sent = 0;
      let answered = false;
      const request = httpRequest(
        { hostname, port, path, method: "POST", headers, agent: false },
        (response) => {
          answered = true;
          const sentBeforeAnswer = sent;
          const chunks: Buffer[] = [];
          response.on("data", (chunk: Buffer) => chunks.push(chunk));
          response.on("end", () => {
            request.destroy();
            resolveAnswer({
              status: response.statusCode!,
              body: Buffer.concat(chunks).toString("utf8"),
              sentBeforeAnswer,
            });
          });
        },
      );
      request.on("error", (error) => {
        if (!answered) reject(error);
      });
      request.setHeader("Transfer-Encoding", "chunked");
      const piece = Buffer.alloc(MiB, "x");
      void (async () => {
        try {
          while (!answered && sent < pieces) {
            if (!request.write(piece)) await once(request, "drain");
            sent++;
            if (pauseMs > 0) await sleep(pauseMs);
          }
          if (!answered) request.end();
        } catch {
          // The service closed the connection; its answer, if any, has been read.
        }
      })();
    },
  );
}

describe("bodies are read only once their head has passed", () => {
  it("a body to the agent without a token is refused before it is read", async () => {
    const { baseUrl } = await serve();
    const pieces = 96;
    const answer = await sendInPieces(
      baseUrl,
      "/api/agent/v1/messages",
      { "Content-Type": "application/json" },
      { pieces, pauseMs: 10 },
    );
    expect(answer.status).toBe(401);
    expect(answer.sentBeforeAnswer).toBeLessThan(pieces);
  });

  it.each([
    ["no token", ""],
    ["an unknown token", "x-api-key: not-a-token-this-service-gave\r\n"],
  ])("a revocation with %s is refused before its body is read", async (_case, credential) => {
    const { baseUrl } = await serve();
    // The body is announced and never sent: only an answer from the head arrives.
    const answer = await rawExchange(
      baseUrl,
      `POST /api/auth/revoke HTTP/1.1\r\nHost: ${hostOf(baseUrl)}\r\n${credential}` +
        `Content-Type: application/json\r\nContent-Length: 60000\r\n\r\n{"scope":`,
    );
    expect(answer.status).toBe(401);
    expect(answer.head).toMatch(/^connection: close$/im);
  });

  it("a chunked body past the agent's limit is refused, and nothing reaches the model API", async () => {
    const { client, baseUrl } = await serve(upstreamSettings(upstream.url));
    const token = await client.signIn();
    const answer = await sendInPieces(
      baseUrl,
      "/api/agent/v1/messages",
      { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      { pieces: 33 },
    );
    expect(answer.status).toBe(413);
    expect(JSON.parse(answer.body)).toEqual({
      type: "error",
      error: { type: "request_too_large", message: expect.any(String) },
    });
    expect(upstream.requests).toEqual([]);
  });

  it.each(["/api/auth/session", "/api/agent/v1/messages"])(
    "a request to %s with both Transfer-Encoding and Content-Length is refused",
    async (path) => {
      const { baseUrl } = await serve();
      const json = JSON.stringify({ sessionId: crypto.randomUUID(), padding: "x".repeat(MiB) });
      const chunked = `${json.length.toString(16)}\r\n${json}\r\n0\r\n\r\n`;
      const answer = await rawExchange(
        baseUrl,
        `POST ${path} HTTP/1.1\r\nHost: ${hostOf(baseUrl)}\r\nContent-Type: application/json\r\n` +
          `Content-Length: 10\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n${chunked}`,
      );
      expect(answer.status).toBe(400);
    },
  );

  it.each(["/api/auth/session", "/api/auth/revoke"])(
    "a JSON body to %s nested past the depth the service reads answers 400",
    async (path) => {
      const { client } = await serve();
      const token = await client.signIn();
      const depth = 20_000;
      const body = `{"sessionId":"${crypto.randomUUID()}","scope":"self","nested":${"[".repeat(depth)}${"]".repeat(depth)}}`;
      const response = await client.post(path, body, { "x-api-key": token });
      expect(response.status).toBe(400);
      expect(await client.accepts(token)).toBe(true);
    },
  );
});

// A POST that waits to be told to go on before it sends its body.
function postWhenTold(
  baseUrl: string,
  path: string,
  headers: Record<string, string>,
  body: string,
) {
  const { hostname, port } = new URL(baseUrl);
  return new Promise<{ status: number; told: boolean }>((resolveAnswer, reject) => {
    let told = false;
    const request = httpRequest(
      {
        hostname,
        port,
        path,
        method: "POST",
        agent: false,
        headers: {
          ...headers,
          Expect: "100-continue",
          "Content-Type": "application/json",
          "Content-Length": Buffer.byteLength(body),
        },
      },
      (response) => {
        response.resume();
        response.on("end", () => {
          request.destroy();
          resolveAnswer({ status: response.statusCode!, told });
        });
      },
    );
    request.on("continue", () => {
      told = true;
      request.end(body);
    });
    request.on("error", reject);
  });
}

describe("a client that waits to be told to go on", () => {
  it.each([
    ["is told once its head has passed", "/api/auth/session", 200, true],
    [
      "is answered without being told when its head is refused",
      "/api/agent/v1/messages",
      401,
      false,
    ],
  ])("%s", async (_case, path, status, told) => {
    const { baseUrl } = await serve();
    const answer = await postWhenTold(
      baseUrl,
      path,
      {},
      JSON.stringify({ sessionId: crypto.randomUUID() }),
    );
    expect(answer).toEqual({ status, told });
  });
});

describe("heads within limits", () => {
  it.each([
    ["10,000 headers", Array.from({ length: 10_000 }, (_, index) => `x-filler-${index}: 1`)],
    ["one header of 64 KiB", [`x-filler: ${"x".repeat(64 * 1024)}`]],
  ])("a head with %s answers 431", async (_case, lines) => {
    const { baseUrl } = await serve();
    const answer = await rawExchange(
      baseUrl,
      `GET /api/releases/latest?target=linux&arch=x86_64&current_version=0.0.3 HTTP/1.1\r\n` +
        `Host: ${hostOf(baseUrl)}\r\n${lines.join("\r\n")}\r\nConnection: close\r\n\r\n`,
    );
    expect(answer.status).toBe(431);
  });

  it("clients that send their heads a byte at a time hold up no one else, and are cut off at the head's deadline", async () => {
    const { baseUrl, client } = await serve();
    const slow: Socket[] = await Promise.all(Array.from({ length: 100 }, () => connectTo(baseUrl)));
    let cutByService = 0;
    for (const socket of slow) {
      socket.on("error", () => {});
      socket.on("end", () => cutByService++);
      socket.write("GET /api/releases/latest?target=linux");
    }
    let trickling = true;
    const trickle = (async () => {
      for (let second = 0; trickling && second < 30; second++) {
        await sleep(1000);
        for (const socket of slow) if (!socket.destroyed) socket.write("x");
      }
      for (const socket of slow) socket.destroy();
    })();
    try {
      expect((await client.status(crypto.randomUUID())).status).toBe(404);
      expect(slow.filter((socket) => socket.destroyed)).toEqual([]);
      await until(
        async () => cutByService,
        (cut) => cut === slow.length,
        "the service to cut off every slow client",
        25_000,
        20,
      );
    } finally {
      trickling = false;
      await trickle;
    }
  });
});
