import { describe, expect, it } from "vitest";
import { liveMarker, traceText } from "../../../interface/agent/activityText";
import type { LiveMessage } from "../../../interface/agent/types";
import type { RunStatus } from "../../../protocol/sidecarLines";

const tool = (toolName: string, input: unknown): LiveMessage => ({
  id: `tool-${toolName}`,
  type: "tool_use",
  content: JSON.stringify(input),
  toolName,
});
const answer: LiveMessage = { id: "msg-1", type: "assistant", content: "looking" };

describe("traceText", () => {
  it.each<[string, RunStatus, LiveMessage[], string]>([
    ["nothing yet while thinking", "thinking", [], "thinking"],
    ["nothing yet while a tool runs", "tool_use", [], "working"],
    ["only answer text", "tool_use", [answer], "working"],
    [
      "the latest tool call, whatever the status",
      "thinking",
      [tool("Read", { file_path: "/a/b/one.ts" }), answer, tool("Edit", { file_path: "two.ts" })],
      "[edit] two.ts",
    ],
  ])("%s", (_, status, messages, expected) => {
    expect(traceText(status, messages)).toBe(expected);
  });
});

describe("liveMarker", () => {
  it.each<[RunStatus, string | undefined]>([
    ["thinking", "— thinking"],
    ["tool_use", "— working"],
    ["awaiting_permission", "— approval needed"],
    ["done", undefined],
    ["idle", undefined],
  ])("%s", (status, expected) => {
    expect(liveMarker(status)).toBe(expected);
  });
});
