import { describe, expect, it } from "vitest";
import type { LiveMessage, QueryState } from "../../../interface/agent/types";
import { runAnnouncement } from "../../../interface/model/announcements";
import type { RunStatus } from "../../../protocol/sidecarLines";

const answer: LiveMessage = { id: "msg-1", type: "assistant", content: "four" };
const tool: LiveMessage = { id: "tool-1", type: "tool_use", content: "{}", toolName: "Read" };
const failure: LiveMessage = { id: "err-1", type: "error", content: "the service said no" };
const approval = {
  permissionId: "p-1",
  toolName: "Bash",
  toolInput: { command: "rm -rf build" },
};

function state(
  status: RunStatus,
  messages: LiveMessage[] = [],
  pendingApproval: QueryState["pendingApproval"] = null,
): QueryState {
  return { status, messages, pendingApproval };
}

describe("what a change of the run says", () => {
  it.each([
    ["a run starting", state("idle"), state("thinking"), "the agent is working"],
    [
      "a run starting again after one ended",
      state("done", [answer]),
      state("thinking"),
      "the agent is working",
    ],
    [
      "an approval appearing",
      state("tool_use"),
      state("awaiting_permission", [], approval),
      "approval needed: run a shell command",
    ],
    [
      "another approval after the first",
      state("awaiting_permission", [], approval),
      state("awaiting_permission", [], {
        ...approval,
        permissionId: "p-2",
        toolName: "Read",
        toolInput: { file_path: "/a/b/c/d.ts" },
      }),
      "approval needed: read .../c/d.ts",
    ],
    [
      "a run ending with an answer",
      state("tool_use", [tool]),
      state("done", [tool, answer]),
      "answer ready",
    ],
    [
      "a run ending without an answer",
      state("thinking"),
      state("done", [tool]),
      "the agent stopped: no answer",
    ],
    [
      "a run ending with an error, after an answer",
      state("thinking", [answer]),
      state("done", [answer, failure]),
      "the agent stopped: an error",
    ],
    [
      "a run stopped",
      state("thinking", [answer]),
      state("idle", [answer]),
      "the agent stopped: cancelled",
    ],
    [
      "a run stopped while its approval waited",
      state("awaiting_permission", [], approval),
      state("idle"),
      "the agent stopped: cancelled",
    ],
  ])("%s", (_name, before, after, text) => {
    expect(runAnnouncement(before, after)?.text).toBe(text);
  });

  it("makes the approval's appearance interrupt, and the rest wait their turn", () => {
    expect(
      runAnnouncement(state("thinking"), state("awaiting_permission", [], approval))?.urgency,
    ).toBe("assertive");
    expect(runAnnouncement(state("thinking"), state("done", [answer]))?.urgency).toBe("polite");
  });

  it.each([
    [
      "the answer streaming in",
      state("thinking", [answer]),
      state("thinking", [answer, { ...answer, id: "msg-2" }]),
    ],
    ["a tool starting", state("thinking"), state("tool_use", [tool])],
    [
      "the decision taking the card away",
      state("awaiting_permission", [], approval),
      state("tool_use"),
    ],
    [
      "the same approval again",
      state("awaiting_permission", [], approval),
      state("awaiting_permission", [tool], approval),
    ],
    ["an ended run's state cleared", state("done", [answer]), state("idle")],
  ])("says nothing of %s", (_name, before, after) => {
    expect(runAnnouncement(before, after)).toBeNull();
  });
});
