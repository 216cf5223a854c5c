// What a thread's run status says about the run: the one place that reads the statuses.
import type { RunStatus } from "../../protocol/sidecarLines";

/** The agent works on the thread ("thinking" or "tool_use") and a new prompt must wait. */
export function isBusyStatus(status: RunStatus): boolean {
  return status === "thinking" || status === "tool_use";
}

/** A run is going: the agent works, or waits for an approval. */
export function isActiveStatus(status: RunStatus): boolean {
  return isBusyStatus(status) || status === "awaiting_permission";
}

/** The run has finished, or waits for an approval: the person has something to look at. */
export function wantsThePerson(status: RunStatus): boolean {
  return status === "done" || status === "awaiting_permission";
}
