// The messages exchanged with the agent sidecar: what its lines mean as typed events, and the
// messages written to it. Nothing here keeps state or talks to the process.

import type { SidecarMessage } from "./sidecarChannel";
import type { LocalLlmAvailability, PendingApproval, SlashCommand } from "./types";

/** A tool the agent used, as one block of an assistant message carries it. */
export interface ToolUse {
  name: string;
  /** The tool's input as received. */
  input: unknown;
}

/** What one message of the sidecar asks of the interface; `id` names the thread. */
export type AgentEvent =
  | { type: "invoke_local_llm"; requestId: string; prompt: string }
  | { type: "status"; id: string; status: string }
  | { type: "result"; id: string; text: string }
  | { type: "assistant"; id: string; text: string; toolUses: ToolUse[] }
  | { type: "permission_request"; id: string; request: PendingApproval }
  | { type: "commands"; commands: SlashCommand[] }
  | { type: "error"; id: string; error: string };

type JsonObject = Record<string, unknown>;

function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Members the sidecar may leave out or send with another JSON type are read as text.
function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === undefined || value === null) return "";
  return JSON.stringify(value);
}

/**
 * The event a parsed line of the sidecar stands for, or null when it asks for nothing: not an
 * object, an unknown type, a thread id that is missing, empty or "init" (only model requests
 * go without one), or members missing where the message means nothing without them.
 */
export function decodeAgentMessage(message: unknown): AgentEvent | null {
  if (!isJsonObject(message)) return null;
  if (message.type === "invoke_local_llm") {
    const requestId = asText(message.requestId);
    if (requestId === "") return null;
    return { type: "invoke_local_llm", requestId, prompt: asText(message.prompt) };
  }
  const id = asText(message.id);
  if (id === "" || id === "init") return null;
  switch (message.type) {
    case "status":
      return typeof message.status === "string"
        ? { type: "status", id, status: message.status }
        : null;
    case "message":
      return decodeAgentOutput(id, message.message);
    case "permission_request":
      return {
        type: "permission_request",
        id,
        request: {
          permissionId: asText(message.permissionId),
          toolName: asText(message.toolName),
          toolInput: message.toolInput,
        },
      };
    case "commands":
      // The list is kept as the sidecar sends it.
      return Array.isArray(message.commands)
        ? { type: "commands", commands: message.commands as SlashCommand[] }
        : null;
    case "error":
      return { type: "error", id, error: asText(message.error) };
    default:
      return null;
  }
}

// The body of a "message": a run's final result or an assistant turn; other kinds say nothing.
function decodeAgentOutput(id: string, inner: unknown): AgentEvent | null {
  if (!isJsonObject(inner)) return null;
  if (inner.type === "result") {
    const result = inner.result;
    // Empty text, false, zero and null are no answer.
    if (!result) return null;
    return {
      type: "result",
      id,
      text: typeof result === "string" ? result : JSON.stringify(result),
    };
  }
  if (inner.type === "assistant") {
    const body = inner.message;
    const content = isJsonObject(body) && Array.isArray(body.content) ? body.content : [];
    const blocks = content.filter(isJsonObject);
    const text = blocks
      .filter((block) => block.type === "text")
      .map((block) => asText(block.text))
      .join("");
    const toolUses = blocks
      .filter((block) => block.type === "tool_use")
      .map((block) => ({ name: asText(block.name), input: block.input }));
    if (text === "" && toolUses.length === 0) return null;
    return { type: "assistant", id, text, toolUses };
  }
  return null;
}

// ---- to the sidecar ----

/** The decisions the sidecar knows; "allow_thread" stays in the interface. */
export type SidecarDecision = "deny" | "allow_once" | "allow_always";

export interface QueryRequest {
  id: string;
  prompt: string;
  cwd: string;
  sessionToken: string;
  proxyUrl: string;
  localLlmAvailability: LocalLlmAvailability;
}

/** Opens a session for a thread with its first prompt. */
export function queryMessage(request: QueryRequest): SidecarMessage {
  return { type: "query", ...request };
}

/** The next prompt in a thread's live session. */
export function respondMessage(id: string, response: string): SidecarMessage {
  return { type: "respond", id, response };
}

export function abortMessage(id: string): SidecarMessage {
  return { type: "abort", id };
}

export function permissionResponseMessage(
  id: string,
  permissionId: string,
  decision: SidecarDecision,
): SidecarMessage {
  return { type: "permission_response", id, permissionId, decision };
}

/** Asks for the agent's command list, answered by "commands". */
export function warmCommandsMessage(sessionToken: string, proxyUrl: string): SidecarMessage {
  return { type: "warm_commands", sessionToken, proxyUrl };
}

/** Asks for a session started ahead, so that the next thread's first answer comes fast; no answer. */
export function prewarmMessage(sessionToken: string, proxyUrl: string): SidecarMessage {
  return { type: "prewarm", sessionToken, proxyUrl };
}

export function endConversationMessage(id: string): SidecarMessage {
  return { type: "end_conversation", id };
}

/** Answers one "invoke_local_llm" with the model's text or the failure's. */
export function localLlmResultMessage(
  requestId: string,
  answer: { text: string } | { error: string },
): SidecarMessage {
  return { type: "local_llm_result", requestId, ...answer };
}
