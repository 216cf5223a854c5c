// The agent's model API requests through the service to the model API stand-in.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { modelApiScript, ServerProcess, startModelApi } from "../../driver/serverProcess.js";
import { sqliteDatabase, type ServiceClient } from "../../driver/productService.js";
import { rawRequest, selfSignedCertificate } from "./support/service";
import { servicesPerTest } from "./support/perTest";

const operatorKey = "sk-operator-key-for-tests";
const scratch = mkdtempSync(join(tmpdir(), "kestul-proxy-"));
const keyFile = join(scratch, "upstream-key");
writeFileSync(keyFile, `${operatorKey}\n`);

let modelApi: ServerProcess;
let modelApiUrl: string;

beforeAll(async () => {
  ({ server: modelApi, baseUrl: modelApiUrl } = await startModelApi([
    "--base-path",
    "/model",
    "--api-key-file",
    keyFile,
  ]));
});
afterAll(async () => {
  await modelApi.stop("SIGTERM");
});
beforeEach(async () => {
  await fetch(`${modelApiUrl}/__control/reset`, { method: "POST" });
});
const startWith = servicesPerTest();
const serve = (args: string[]) => startWith(sqliteDatabase(), args);

const upstreamArgs = () => [
  "--upstream-url",
  `${modelApiUrl}/model`,
  "--upstream-key-file",
  keyFile,
];

function ask(
  client: ServiceClient,
  token: string,
  prompt: string,
  {
    stream = true,
    headers = {} as Record<string, string>,
    signal,
  }: { stream?: boolean; headers?: Record<string, string>; signal?: AbortSignal } = {},
) {
  return fetch(`${client.baseUrl}/api/agent/v1/messages?beta=true`, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      Authorization: `Bearer ${token}`,
      "anthropic-version": "2023-06-01",
      ...headers,
    },
    body: JSON.stringify({
      model: "stand-in",
      max_tokens: 100,
      stream,
      messages: [{ role: "user", content: prompt }],
    }),
    signal,
  });
}

async function upstreamRequests() {
  return (await (await fetch(`${modelApiUrl}/__control/requests`)).json()).requests as {
    path: string;
    url: string;
    headers: Record<string, string>;
  }[];
}

// Reads an answer's body until it holds `text`; fails when the body ends first.
async function readUntil(reader: ReadableStreamDefaultReader<Uint8Array>, text: string) {
  let received = "";
  while (!received.includes(text)) {
    const { value, done } = await reader.read();
    if (done) throw new Error(`the answer ended without ${text}`);
    received += new TextDecoder().decode(value);
  }
}

// The data of each server-sent event, in order.
function events(text: string) {
  return text
    .split("\n\n")
    .filter((block) => block.trim() !== "")
    .map((block) =>
      JSON.parse(
        block
          .split("\n")
          .find((line) => line.startsWith("data: "))!
          .slice(6),
      ),
    );
}

describe("the agent proxy", () => {
  it("streams the model API's answer back as the model API sent it, with the operator's key in place of the token", async () => {
    const { client } = await serve(upstreamArgs());
    const token = await client.signIn();
    const response = await ask(client, token, "slow: 4 20", {
      headers: { "anthropic-beta": "tools-2024", Cookie: "kept=no" },
    });
    expect(response.status).toBe(200);
    expect(response.headers.get("content-type")).toBe("text/event-stream; charset=utf-8");
    expect(response.headers.get("request-id")).toMatch(/^req_/);
    const viaProxy = events(await response.text());
    const deltas = viaProxy
      .filter((event) => event.type === "content_block_delta")
      .map((event) => event.delta.text);
    expect(deltas).toEqual(["piece 1 ", "piece 2 ", "piece 3 ", "piece 4 "]);
    expect(viaProxy.map((event) => event.type)).toEqual([
      "message_start",
      "ping",
      "content_block_start",
      ...deltas.map(() => "content_block_delta"),
      "content_block_stop",
      "message_delta",
      "message_stop",
    ]);

    const [seen] = await upstreamRequests();
    expect(seen!.url).toBe("/model/v1/messages?beta=true");
    expect(seen!.headers["x-api-key"]).toBe(operatorKey);
    expect(seen!.headers["anthropic-version"]).toBe("2023-06-01");
    expect(seen!.headers["anthropic-beta"]).toBe("tools-2024");
    expect(seen!.headers.authorization).toBeUndefined();
    expect(seen!.headers.cookie).toBeUndefined();
    expect(JSON.stringify(seen)).not.toContain(token);
  });

  it("passes each piece on as it comes: an answer whose upstream stops after its first piece still shows that piece", async () => {
    const { client } = await serve(upstreamArgs());
    const token = await client.signIn();
    const stop = new AbortController();
    const response = await ask(client, token, "hang", { signal: stop.signal });
    expect(response.status).toBe(200);
    await readUntil(response.body!.getReader(), '"text":"working "');
    stop.abort();
    // The service let go of the hanging answer and goes on serving.
    const next = await ask(client, token, "hello there", { stream: false });
    expect(await next.json()).toMatchObject({
      type: "message",
      content: [{ type: "text", text: "answer: hello there" }],
    });
  });

  it("a stopping service cuts the answers still streaming and ends with status 0", async () => {
    const { client, service } = await serve(upstreamArgs());
    const response = await ask(client, await client.signIn(), "hang");
    const reader = response.body!.getReader();
    await readUntil(reader, '"text":"working "');
    const exited = service.stop("SIGTERM");
    // Cut, not ended: the agent must not take a part for the whole answer.
    await expect(readUntil(reader, "never sent")).rejects.toThrow();
    expect(await exited).toEqual({ code: 0, signal: null });
  });

  it("answers exactly what the model API answered, errors included", async () => {
    const { client } = await serve(upstreamArgs());
    const token = await client.signIn();
    const whole = await ask(client, token, "one line", { stream: false });
    expect(whole.status).toBe(200);
    expect(await whole.json()).toMatchObject({
      type: "message",
      role: "assistant",
      content: [{ type: "text", text: "answer: one line" }],
      stop_reason: "end_turn",
    });

    await fetch(`${modelApiUrl}/__control/fail`, {
      method: "POST",
      body: JSON.stringify({ status: 529, message: "overloaded for a test", count: 1 }),
    });
    const overloaded = await ask(client, token, "one line");
    expect(overloaded.status).toBe(529);
    expect(await overloaded.json()).toEqual({
      type: "error",
      error: { type: "overloaded_error", message: "overloaded for a test" },
    });
  });

  it.each([
    ["no token", {}],
    ["an unknown token", { Authorization: "Bearer not-a-token" }],
    ["a token in another scheme", { Authorization: "Basic abc" }],
  ])(
    "refuses %s with 401 in the model API's form, and forwards nothing",
    async (_case, headers) => {
      const { client } = await serve(upstreamArgs());
      const response = await fetch(`${client.baseUrl}/api/agent/v1/messages`, {
        method: "POST",
        headers: { "Content-Type": "application/json", ...headers },
        body: "{}",
      });
      expect(response.status).toBe(401);
      expect(await response.json()).toEqual({
        type: "error",
        error: { type: "authentication_error", message: expect.stringContaining("sign in") },
      });
      expect(await upstreamRequests()).toEqual([]);
    },
  );

  it("refuses a revoked token", async () => {
    const { client } = await serve(upstreamArgs());
    const token = await client.signIn();
    await client.revoke(token, "self");
    expect((await ask(client, token, "hello")).status).toBe(401);
  });

  it("without an upstream key says what to configure, and that retrying will not help", async () => {
    const { client } = await serve(["--upstream-url", `${modelApiUrl}/model`]);
    const token = await client.signIn();
    const response = await ask(client, token, "hello");
    expect(response.status).toBe(503);
    expect(response.headers.get("x-should-retry")).toBe("false");
    const body = await response.json();
    expect(body).toEqual({
      type: "error",
      error: { type: "api_error", message: expect.stringContaining("upstream-key-file") },
    });
    expect(await upstreamRequests()).toEqual([]);
  });

  it("an empty key file counts as no key", async () => {
    const emptyKey = join(scratch, "empty-key");
    writeFileSync(emptyKey, "\n");
    const { client } = await serve([
      "--upstream-url",
      `${modelApiUrl}/model`,
      "--upstream-key-file",
      emptyKey,
    ]);
    expect((await ask(client, await client.signIn(), "hello")).status).toBe(503);
  });

  it("answers 502 in the model API's form when the model API cannot be reached", async () => {
    const { client } = await serve([
      "--upstream-url",
      "http://127.0.0.1:1",
      "--upstream-key-file",
      keyFile,
    ]);
    const response = await ask(client, await client.signIn(), "hello");
    expect(response.status).toBe(502);
    expect(await response.json()).toEqual({
      type: "error",
      error: {
        type: "api_error",
        message: expect.stringContaining("could not reach the model API"),
      },
    });
  });

  it.each([
    "/api/agent/v2/messages",
    "/api/agent/v1/../v2/messages",
    "/api/agent/v1/%2e%2e/admin",
    "/api/agent/v1/./messages",
  ])("forwards nothing outside the model API's /v1/ paths: %s answers 404", async (path) => {
    const { client } = await serve(upstreamArgs());
    const token = await client.signIn();
    const outside = await rawRequest(client.baseUrl, {
      path,
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: "{}",
    });
    expect(outside.status).toBe(404);
    expect(await upstreamRequests()).toEqual([]);
  });

  it("keeps its connection to the model API, and opens a new one when the model API closed it", async () => {
    const first = await startModelApi([]);
    const { client } = await serve([
      "--upstream-url",
      first.baseUrl,
      "--upstream-key-file",
      keyFile,
    ]);
    const token = await client.signIn();
    for (const prompt of ["one", "two"]) {
      expect(await (await ask(client, token, prompt, { stream: false })).json()).toMatchObject({
        content: [{ text: `answer: ${prompt}` }],
      });
    }
    await first.server.stop("SIGTERM");
    const second = await ServerProcess.start(process.execPath, [
      modelApiScript,
      "--port",
      new URL(first.baseUrl).port,
    ]);
    try {
      const again = await ask(client, token, "three", { stream: false });
      expect(again.status).toBe(200);
      expect(await again.json()).toMatchObject({ content: [{ text: "answer: three" }] });
    } finally {
      await second.server.stop("SIGTERM");
    }
  });

  it("checks the model API's certificate", async () => {
    const { key, cert } = await selfSignedCertificate(scratch);
    // Any HTTPS server whose certificate nobody vouches for: another instance of the service.
    const untrusted = await serve(["--tls-cert", cert, "--tls-key", key]);
    const { client } = await serve([
      "--upstream-url",
      untrusted.baseUrl,
      "--upstream-key-file",
      keyFile,
    ]);
    const response = await ask(client, await client.signIn(), "hello");
    expect(response.status).toBe(502);
    expect((await response.json()).error.message).toMatch(/verification/i);
  });
});
