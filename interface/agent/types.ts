/** The statuses the sidecar reports; any other text it sends is kept as received. */
export type KnownQueryStatus = "idle" | "thinking" | "tool_use" | "awaiting_permission" | "done";
export type QueryStatus = KnownQueryStatus | (string & {});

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
  status: QueryStatus;
  messages: readonly LiveMessage[];
  pendingApproval: PendingApproval | null;
}

/** "allow_thread" stays in the interface; the sidecar receives "allow_once" for it. */
export type PermissionDecision = "deny" | "allow_once" | "allow_thread" | "allow_always";

export interface SlashCommand {
  name: string;
  description: string;
  argumentHint?: string;
}

export type LocalLlmAvailability =
  | "available"
  | "apple_intelligence_not_enabled"
  | "model_not_ready"
  | "device_not_eligible"
  | "unavailable_unknown";

/** Whether the desktop shows the program's notifications: "default" while undecided. */
export type NotificationPermission = "default" | "granted" | "denied";

const activeStatuses: ReadonlySet<string> = new Set([
  "thinking",
  "tool_use",
  "awaiting_permission",
]);

/** A run is going while its status is one of the active ones. */
export function isActiveStatus(status: QueryStatus): boolean {
  return activeStatuses.has(status);
}
