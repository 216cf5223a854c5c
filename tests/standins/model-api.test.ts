import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ServerProcess, startModelApi } from "../../driver/serverProcess.js";

let server: ServerProcess;
let baseUrl: string;
const keyFile = join(mkdtempSync(join(tmpdir(), "model-api-")), "key");
writeFileSync(keyFile, "sk-operator\n");

beforeAll(async () => {
  ({ server, baseUrl } = await startModelApi([
    "--base-path",
    "/api/agent",
    "--api-key-file",
    keyFile,
  ]));
});
afterAll(async () => server.stop());
beforeEach(async () => {
  await fetch(`${baseUrl}/__control/reset`, { method: "POST", body: "{}" });
});

const bashTool = { name: "Bash", input_schema: { type: "object" } };

function messages(body: unknown, key = "sk-operator", path = "/api/agent/v1/messages") {
  return fetch(`${baseUrl}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "x-api-key": key },
    body: JSON.stringify(body),
  });
}

/** The events of a server-sent event stream, in order. */
async function events(response: Response): Promise<{ event: string; data: any }[]> {
  const text = await response.text();
  return text
    .split("\n\n")
    .filter(Boolean)
    .map((block) => {
      const [event, data] = block.split("\n");
      return {
        event: event!.slice("event: ".length),
        data: JSON.parse(data!.slice("data: ".length)),
      };
    });
}

const user = (content: unknown) => ({ role: "user", content });

describe("the stand-in model API", () => {
  it("streams a text answer as the Messages API does", async () => {
    const response = await messages({ model: "m", stream: true, messages: [user("hello there")] });
    expect(response.headers.get("content-type")).toMatch(/^text\/event-stream/);
    const stream = await events(response);
    expect(stream.map((entry) => entry.event)).toEqual([
      "message_start",
      "ping",
      "content_block_start",
      "content_block_delta",
      "content_block_delta",
      "content_block_delta",
      "content_block_stop",
      "message_delta",
      "message_stop",
    ]);
    const text = stream
      .filter((entry) => entry.event === "content_block_delta")
      .map((entry) => entry.data.delta.text)
      .join("");
    expect(text).toBe("answer: hello there");
    expect(stream.at(-2)!.data.delta.stop_reason).toBe("end_turn");
  });

  it("asks for an offered tool, then reports the tool's result", async () => {
    const asked = await messages({
      model: "m",
      tools: [bashTool],
      messages: [
        user([
          { type: "text", text: "<system-reminder>x</system-reminder>" },
          { type: "text", text: "bash: make clean" },
        ]),
      ],
    });
    const message = await asked.json();
    expect(message).toMatchObject({
      stop_reason: "tool_use",
      content: [
        {
          type: "tool_use",
          name: "Bash",
          input: { command: "make clean", description: "run make clean" },
        },
      ],
    });
    const streamed = await events(
      await messages({ model: "m", stream: true, tools: [bashTool], messages: [user("bash: ls")] }),
    );
    const input = streamed
      .filter((entry) => entry.data.delta?.type === "input_json_delta")
      .map((entry) => entry.data.delta.partial_json)
      .join("");
    expect(JSON.parse(input)).toEqual({ command: "ls", description: "run ls" });

    const answered = await messages({
      model: "m",
      messages: [
        user("bash: make clean"),
        { role: "assistant", content: message.content },
        user([
          {
            type: "tool_result",
            tool_use_id: message.content[0].id,
            content: "denied",
            is_error: true,
          },
        ]),
      ],
    });
    expect((await answered.json()).content).toEqual([{ type: "text", text: "tool error: denied" }]);
  });

  it.each([
    [
      "a tool it was not offered",
      { messages: [user("bash: ls")] },
      "no tool named Bash is offered",
    ],
    [
      "the newest prompt of a turn",
      {
        messages: [
          user([
            { type: "text", text: "hang" },
            { type: "text", text: "later" },
          ]),
        ],
      },
      "answer: later",
    ],
  ])("answers %s with text", async (_, body, text) => {
    const answer = await (await messages({ model: "m", ...body })).json();
    expect(answer.content).toEqual([{ type: "text", text }]);
  });

  it("refuses another key, answers injected failures, and logs each request", async () => {
    const refused = await messages({ messages: [user("hi")] }, "sk-other");
    expect(refused.status).toBe(401);
    expect(await refused.json()).toEqual({
      type: "error",
      error: { type: "authentication_error", message: "invalid x-api-key" },
    });

    await fetch(`${baseUrl}/__control/fail`, {
      method: "POST",
      body: JSON.stringify({ status: 500, message: "no key configured", count: 1 }),
    });
    const failed = await messages({ messages: [user("hi")] });
    expect(failed.status).toBe(500);
    expect((await failed.json()).error).toEqual({
      type: "api_error",
      message: "no key configured",
    });
    expect((await messages({ messages: [user("hi")] })).status).toBe(200);

    const log = await (await fetch(`${baseUrl}/__control/requests`)).json();
    expect(log.requests.map((request: { path: string }) => request.path)).toEqual([
      "/api/agent/v1/messages",
      "/api/agent/v1/messages",
      "/api/agent/v1/messages",
    ]);
  });

  it("counts tokens, and answers paths it does not know in the API's error form", async () => {
    const counted = await messages(
      { messages: [user("a".repeat(400))] },
      "sk-operator",
      "/api/agent/v1/messages/count_tokens",
    );
    expect((await counted.json()).input_tokens).toBeGreaterThan(100);
    const unknown = await fetch(`${baseUrl}/api/agent/v1/models`, {
      headers: { "x-api-key": "sk-operator" },
    });
    expect(unknown.status).toBe(404);
    expect((await unknown.json()).error.type).toBe("not_found_error");
    const outside = await messages({ messages: [user("hi")] }, "sk-operator", "/v1/messages");
    expect(outside.status).toBe(404);
    await server.stderr.waitFor((line) =>
      line.includes("unknown request: GET /api/agent/v1/models"),
    );
  });
});
