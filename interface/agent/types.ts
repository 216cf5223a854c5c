import type { CommandReport, RunStatus } from "../../protocol/sidecarLines";

export interface LiveMessage {
  id: string;
  type: "assistant" | "tool_use" | "error";
  content: string;
  toolName?: string;
}

export interface PendingApproval {
  permissionId: string;
  toolName: string;
  /** The tool's input exactly as the sidecar sent it (normally a JSON object). */
  toolInput: unknown;
}

export interface QueryState {
  status: RunStatus;
  messages: readonly LiveMessage[];
  pendingApproval: PendingApproval | null;
}

/** "allow_thread" stays in the interface; the sidecar receives "allow_once" for it. */
export type PermissionDecision = "deny" | "allow_once" | "allow_thread" | "allow_always";

/** One of the agent's commands, as the slash menu offers it. */
export type SlashCommand = CommandReport;
