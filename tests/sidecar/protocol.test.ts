import { describe, expect, it } from "vitest";
import { readPageRequest, type PageRequest } from "../../protocol/sidecarLines";

describe("reading a line", () => {
  it.each<[string, unknown]>([
    [
      '{"type":"query","id":"t","prompt":"hi","cwd":"/h","sessionToken":"k","proxyUrl":"http://s","localLlmAvailability":"available"}',
      {
        request: {
          type: "query",
          id: "t",
          prompt: "hi",
          cwd: "/h",
          sessionToken: "k",
          proxyUrl: "http://s",
          localLlmAvailability: "available",
        },
      },
    ],
    [
      '{"type":"query","id":"t","prompt":7,"localLlmAvailability":"device_not_eligible"}',
      {
        request: {
          type: "query",
          id: "t",
          prompt: "",
          cwd: "",
          sessionToken: "",
          proxyUrl: "",
          localLlmAvailability: "device_not_eligible",
        },
      },
    ],
    [
      '{"type":"query","id":"t","prompt":"hi","localLlmAvailability":"maybe"}',
      {
        request: {
          type: "query",
          id: "t",
          prompt: "hi",
          cwd: "",
          sessionToken: "",
          proxyUrl: "",
          localLlmAvailability: "unavailable_unknown",
        },
      },
    ],
    [
      '{"type":"permission_response","id":"t","permissionId":"p","decision":"maybe"}',
      { request: { type: "permission_response", id: "t", permissionId: "p", decision: "maybe" } },
    ],
    [
      '{"type":"local_llm_result","requestId":"r","text":["no text"]}',
      { request: { type: "local_llm_result", requestId: "r" } },
    ],
    [
      '{"type":"respond","id":"t","response":"more"}',
      { request: { type: "respond", id: "t", response: "more" } },
    ],
    [
      '{"type":"permission_response","id":"t","permissionId":"p","decision":"deny"}',
      { request: { type: "permission_response", id: "t", permissionId: "p", decision: "deny" } },
    ],
    [
      '{"type":"warm_commands","sessionToken":"k","proxyUrl":"http://s"}',
      { request: { type: "warm_commands", sessionToken: "k", proxyUrl: "http://s" } },
    ],
    [
      '{"type":"prewarm","sessionToken":"k","proxyUrl":"http://s"}',
      { request: { type: "prewarm", sessionToken: "k", proxyUrl: "http://s" } },
    ],
    [
      '{"type":"local_llm_result","requestId":"r","error":"no model"}',
      { request: { type: "local_llm_result", requestId: "r", error: "no model" } },
    ],
    [
      '{"type":"local_llm_result","text":"x"}',
      { problem: 'a "local_llm_result" without a requestId' },
    ],
    ['{"type":"abort"}', { problem: 'a "abort" without a thread id' }],
    ['{"type":"dance","id":"t"}', { problem: 'a message of unknown type "dance"' }],
    ["[1]", { problem: "a line that is not a JSON object" }],
    ["{", { problem: "a line that is not JSON" }],
  ])("%s", (line, expected) => {
    expect(readPageRequest(line)).toEqual(expected);
  });
});

describe("the requests the page writes", () => {
  it.each<PageRequest>([
    {
      type: "query",
      id: "t",
      prompt: "hi",
      cwd: "/home/u",
      sessionToken: "k",
      proxyUrl: "http://s",
      localLlmAvailability: "model_not_ready",
    },
    { type: "respond", id: "t", response: "more" },
    { type: "abort", id: "t" },
    { type: "permission_response", id: "t", permissionId: "p", decision: "allow_always" },
    { type: "warm_commands", sessionToken: "k", proxyUrl: "http://s" },
    { type: "prewarm", sessionToken: "k", proxyUrl: "http://s" },
    { type: "end_conversation", id: "t" },
    { type: "local_llm_result", requestId: "r", text: "answer" },
  ])("reads %j as written", (request) => {
    expect(readPageRequest(JSON.stringify(request))).toEqual({ request });
  });
});
