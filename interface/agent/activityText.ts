// What the screens say a thread's run is doing, in words.
import type { RunStatus } from "../../protocol/sidecarLines";
import { ToolActivityLabel } from "./toolActivityLabel";
import { readToolInput } from "./toolInput";
import type { LiveMessage } from "./types";

/** Said of a thread whose run has started, until it ends. */
export const agentWorkingText = "the agent is working";

/** What the agent is doing now, for the trace line: its latest tool call, else the status. */
export function traceText(status: RunStatus, liveMessages: readonly LiveMessage[]): string {
  const latestTool = liveMessages.filter((message) => message.type === "tool_use").at(-1);
  if (latestTool)
    return ToolActivityLabel(latestTool.toolName ?? "", readToolInput(latestTool.content));
  return status === "tool_use" ? "working" : "thinking";
}

const liveMarkers: Partial<Record<RunStatus, string>> = {
  thinking: "thinking",
  tool_use: "working",
  awaiting_permission: "approval needed",
};

/** The marker a thread's row carries while its run goes ("— working"); none otherwise. */
export function liveMarker(status: RunStatus): string | undefined {
  const marker = liveMarkers[status];
  return marker === undefined ? undefined : `— ${marker}`;
}
