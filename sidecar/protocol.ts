// The sidecar's line protocol: one JSON object a line, in on standard input, out on standard
// output. Incoming lines are read leniently: a member of the wrong type counts as missing.

export type AgentStatus = "thinking" | "tool_use" | "awaiting_permission" | "done";

/** A run's report without the thread id it belongs to. */
export type Report =
  | { type: "status"; status: AgentStatus }
  | { type: "message"; message: AssistantReport | ResultReport }
  | { type: "error"; error: string }
  | ({ type: "permission_request" } & PermissionRequestReport);

export interface PermissionRequestReport {
  permissionId: string;
  toolName: string;
  toolInput: Record<string, unknown>;
}

export interface AssistantReport {
  type: "assistant";
  message: { role: "assistant"; content: unknown[] };
}

export interface ResultReport {
  type: "result";
  subtype: string;
  result: string;
}

export interface CommandReport {
  name: string;
  description: string;
  argumentHint?: string;
}

/** Everything the sidecar writes. */
export type OutgoingMessage =
  | (Report & { id: string })
  | { type: "commands"; id: string; commands: CommandReport[] }
  | { type: "invoke_local_llm"; requestId: string; prompt: string };

/** What a session is opened with: where the agent works and how it reaches its model. */
export interface SessionSettings {
  cwd: string;
  sessionToken: string;
  proxyUrl: string;
  localModelAvailable: boolean;
}

export type Decision = "allow_once" | "allow_always" | "deny";

export type IncomingMessage =
  | { type: "query"; id: string; prompt: string; settings: SessionSettings }
  | { type: "respond"; id: string; response: string }
  | { type: "abort"; id: string }
  | { type: "permission_response"; id: string; permissionId: string; decision: string }
  | { type: "warm_commands"; sessionToken: string; proxyUrl: string }
  | { type: "prewarm"; sessionToken: string; proxyUrl: string }
  | { type: "end_conversation"; id: string }
  | { type: "local_llm_result"; requestId: string; text?: string; error?: string };

/** The message a line holds, or the reason it holds none. */
export function parseLine(line: string): { message: IncomingMessage } | { problem: string } {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return { problem: "a line that is not JSON" };
  }
  if (!isRecord(value)) return { problem: "a line that is not a JSON object" };
  const text = (key: string): string => (typeof value[key] === "string" ? value[key] : "");
  const type = text("type");
  const id = text("id");
  const needsId = type !== "warm_commands" && type !== "prewarm" && type !== "local_llm_result";
  if (needsId && id === "") return { problem: `a "${type}" without a thread id` };
  switch (type) {
    case "query":
      return {
        message: {
          type,
          id,
          prompt: text("prompt"),
          settings: {
            cwd: text("cwd"),
            sessionToken: text("sessionToken"),
            proxyUrl: text("proxyUrl"),
            localModelAvailable: text("localLlmAvailability") === "available",
          },
        },
      };
    case "respond":
      return { message: { type, id, response: text("response") } };
    case "abort":
    case "end_conversation":
      return { message: { type, id } };
    case "permission_response":
      return {
        message: { type, id, permissionId: text("permissionId"), decision: text("decision") },
      };
    case "warm_commands":
    case "prewarm":
      return { message: { type, sessionToken: text("sessionToken"), proxyUrl: text("proxyUrl") } };
    case "local_llm_result": {
      const requestId = text("requestId");
      if (requestId === "") return { problem: 'a "local_llm_result" without a requestId' };
      return {
        message: {
          type,
          requestId,
          ...(typeof value.text === "string" ? { text: value.text } : {}),
          ...(typeof value.error === "string" ? { error: value.error } : {}),
        },
      };
    }
    default:
      return { problem: `a message of unknown type "${type}"` };
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
