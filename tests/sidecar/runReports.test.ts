import type { SDKMessage } from "@anthropic-ai/claude-agent-sdk";
import { describe, expect, it } from "vitest";
import type { RunReport } from "../../protocol/sidecarLines";
import { RunReports } from "../../sidecar/runReports";
import {
  apiFailureAnswer,
  assistant,
  failedResult,
  result,
  systemInit,
  text,
  toolResult,
  toolUse,
} from "./sdkMessages";

const proxyUrl = "http://127.0.0.1:8787";

/** The reports of one run: its start, then each message in turn. */
function run(
  messages: SDKMessage[],
  beforeEach?: (reports: RunReports, index: number) => void,
): RunReport[] {
  const reports = new RunReports(proxyUrl);
  const out = reports.begin();
  messages.forEach((message, index) => {
    beforeEach?.(reports, index);
    out.push(...reports.map(message));
  });
  return out;
}

const status = (value: string) => ({ type: "status", status: value });
const answer = (content: unknown[]) => ({
  type: "message",
  message: { type: "assistant", message: { role: "assistant", content } },
});
const final = (value: string) => ({
  type: "message",
  message: { type: "result", subtype: "success", result: value },
});

describe("the reports of a run", () => {
  it.each<[string, SDKMessage[], unknown[]]>([
    [
      "a text answer",
      [systemInit, assistant([text("hi")]), result("hi")],
      [status("thinking"), answer([text("hi")]), final("hi"), status("done")],
    ],
    [
      "a tool use and the answer after it",
      [
        assistant([text("let me look"), toolUse("Read", { file_path: "/a" })]),
        toolResult("a's text"),
        assistant([text("done")]),
        result("done"),
      ],
      [
        status("thinking"),
        answer([text("let me look"), toolUse("Read", { file_path: "/a" })]),
        status("tool_use"),
        status("thinking"),
        answer([text("done")]),
        final("done"),
        status("done"),
      ],
    ],
    [
      "a subagent's own messages",
      [
        assistant([text("inside")], { parent_tool_use_id: "toolu_9" }),
        assistant([text("outside")]),
        result("outside"),
      ],
      [status("thinking"), answer([text("outside")]), final("outside"), status("done")],
    ],
    ["an empty result", [result("")], [status("thinking"), status("done")]],
    [
      "a result while more prompts wait: the run goes on",
      [result("first", { queued_turn_count: 1 }), result("second")],
      [status("thinking"), final("first"), final("second"), status("done")],
    ],
    [
      "a failed model request",
      [
        apiFailureAnswer("API Error: 500 no model key is configured: set upstream_key_file"),
        result("API Error: 500 no model key is configured: set upstream_key_file", {
          is_error: true,
          api_error_status: 500,
        }),
      ],
      [
        status("thinking"),
        {
          type: "error",
          error:
            "the kestul service could not get an answer from the model (500): no model key is configured: set upstream_key_file",
        },
        status("done"),
      ],
    ],
    [
      "a run that hit its limit",
      [failedResult("error_max_turns", ["reached the maximum number of turns (3)"])],
      [
        status("thinking"),
        { type: "error", error: "the agent stopped: reached the maximum number of turns (3)" },
        status("done"),
      ],
    ],
  ])("%s", (_, messages, expected) => {
    expect(run(messages)).toEqual(expected);
  });

  it("reports nothing but the end of a run the person stopped", () => {
    const reports = run(
      [
        assistant([text("work")], { aborted: true }),
        failedResult("error_during_execution", ["interrupted"]),
      ],
      (runReports, index) => index === 1 && runReports.markAborted(),
    );
    expect(reports).toEqual([status("thinking"), answer([text("work")]), status("done")]);
  });

  it("asks, then goes on as the person decided", () => {
    const reports = new RunReports(proxyUrl);
    reports.begin();
    const request = { permissionId: "p1", toolName: "Bash", toolInput: { command: "make" } };
    expect(reports.awaitingPermission(request)).toEqual([
      { type: "permission_request", ...request },
      status("awaiting_permission"),
    ]);
    expect(reports.permissionAnswered(true)).toEqual([status("tool_use")]);
    reports.awaitingPermission(request);
    expect(reports.permissionAnswered(false)).toEqual([status("thinking")]);
  });

  it("fails a run that is going, once, and has nothing to say after its end", () => {
    const reports = new RunReports(proxyUrl);
    expect(reports.fail("gone")).toEqual([]);
    reports.begin();
    expect(reports.fail("gone")).toEqual([{ type: "error", error: "gone" }, status("done")]);
    expect(reports.fail("gone")).toEqual([]);
    expect(reports.end()).toEqual([]);
  });
});
