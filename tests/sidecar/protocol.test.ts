import { describe, expect, it } from "vitest";
import { parseLine } from "../../sidecar/protocol";

describe("reading a line", () => {
  it.each<[string, unknown]>([
    [
      '{"type":"query","id":"t","prompt":"hi","cwd":"/h","sessionToken":"k","proxyUrl":"http://s","localLlmAvailability":"available"}',
      {
        message: {
          type: "query",
          id: "t",
          prompt: "hi",
          settings: {
            cwd: "/h",
            sessionToken: "k",
            proxyUrl: "http://s",
            localModelAvailable: true,
          },
        },
      },
    ],
    [
      '{"type":"query","id":"t","prompt":7,"localLlmAvailability":"device_not_eligible"}',
      {
        message: {
          type: "query",
          id: "t",
          prompt: "",
          settings: { cwd: "", sessionToken: "", proxyUrl: "", localModelAvailable: false },
        },
      },
    ],
    [
      '{"type":"respond","id":"t","response":"more"}',
      { message: { type: "respond", id: "t", response: "more" } },
    ],
    [
      '{"type":"permission_response","id":"t","permissionId":"p","decision":"deny"}',
      { message: { type: "permission_response", id: "t", permissionId: "p", decision: "deny" } },
    ],
    [
      '{"type":"warm_commands","sessionToken":"k","proxyUrl":"http://s"}',
      { message: { type: "warm_commands", sessionToken: "k", proxyUrl: "http://s" } },
    ],
    [
      '{"type":"prewarm","sessionToken":"k","proxyUrl":"http://s"}',
      { message: { type: "prewarm", sessionToken: "k", proxyUrl: "http://s" } },
    ],
    [
      '{"type":"local_llm_result","requestId":"r","error":"no model"}',
      { message: { type: "local_llm_result", requestId: "r", error: "no model" } },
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
    expect(parseLine(line)).toEqual(expected);
  });
});
