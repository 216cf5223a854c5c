// What the sidecar's reports ask of the interface, as typed events. Nothing here keeps state or
// talks to the process.

import {
  readContentBlock,
  readSidecarReport,
  type ContentBlock,
  type RunStatus,
} from "../../protocol/sidecarLines";
import type { PendingApproval, SlashCommand } from "./types";

/** A tool the agent used, as one block of an assistant message carries it. */
export interface ToolUse {
  name: string;
  /** The tool's input as received. */
  input: unknown;
}

/** What one message of the sidecar asks of the interface; `id` names the thread. */
export type AgentEvent =
  | { type: "invoke_local_llm"; requestId: string; prompt: string }
  | { type: "status"; id: string; status: RunStatus }
  | { type: "result"; id: string; text: string }
  | { type: "assistant"; id: string; text: string; toolUses: ToolUse[] }
  | { type: "permission_request"; id: string; request: PendingApproval }
  | { type: "commands"; commands: SlashCommand[] }
  | { type: "error"; id: string; error: string };

/**
 * The event a parsed line of the sidecar stands for, or null when it asks for nothing: not a
 * report the protocol knows, a thread id that is missing, empty or "init" (only model requests
 * go without one), or a message that carries no answer.
 */
export function decodeAgentMessage(message: unknown): AgentEvent | null {
  const report = readSidecarReport(message);
  if (report === null) return null;
  if (report.type === "invoke_local_llm") {
    return report.requestId === ""
      ? null
      : { type: "invoke_local_llm", requestId: report.requestId, prompt: report.prompt };
  }
  const id = report.id;
  if (id === "" || id === "init") return null;
  switch (report.type) {
    case "status":
      return { type: "status", id, status: report.status };
    case "message": {
      const body = report.message;
      if (body === null) return null;
      if (body.type === "result") {
        return body.result === "" ? null : { type: "result", id, text: body.result };
      }
      return assistantEvent(id, body.message.content);
    }
    case "permission_request":
      return {
        type: "permission_request",
        id,
        request: {
          permissionId: report.permissionId,
          toolName: report.toolName,
          toolInput: report.toolInput,
        },
      };
    case "commands":
      return { type: "commands", commands: report.commands };
    case "error":
      return { type: "error", id, error: report.error };
  }
}

// An assistant turn: its text blocks joined, its tool uses in order; other blocks say nothing.
function assistantEvent(id: string, content: readonly unknown[]): AgentEvent | null {
  const blocks = content.map(readContentBlock).filter((block) => block !== null);
  const text = blocks
    .filter((block) => block.type === "text")
    .map((block) => block.text)
    .join("");
  const toolUses = blocks
    .filter(
      (block): block is Extract<ContentBlock, { type: "tool_use" }> => block.type === "tool_use",
    )
    .map((block) => ({ name: block.name, input: block.input }));
  if (text === "" && toolUses.length === 0) return null;
  return { type: "assistant", id, text, toolUses };
}
