// Messages of the agent's SDK as a run produces them, cut to the members the sidecar reads.
import type { SDKMessage } from "@anthropic-ai/claude-agent-sdk";

const cast = (message: Record<string, unknown>) => message as unknown as SDKMessage;

export function assistant(content: unknown[], extra: Record<string, unknown> = {}): SDKMessage {
  return cast({
    type: "assistant",
    message: { role: "assistant", model: "claude-test", content },
    parent_tool_use_id: null,
    ...extra,
  });
}

export const text = (value: string) => ({ type: "text", text: value });
export const toolUse = (name: string, input: Record<string, unknown>) => ({
  type: "tool_use",
  id: "toolu_1",
  name,
  input,
});

export function toolResult(content: string): SDKMessage {
  return cast({
    type: "user",
    message: { role: "user", content: [{ type: "tool_result", tool_use_id: "toolu_1", content }] },
    parent_tool_use_id: null,
  });
}

/** The stand-in answer the program makes of a failed model request. */
export function apiFailureAnswer(textValue: string): SDKMessage {
  return cast({
    type: "assistant",
    message: { role: "assistant", model: "<synthetic>", content: [text(textValue)] },
    parent_tool_use_id: null,
    error: "server_error",
  });
}

export function result(value: string, extra: Record<string, unknown> = {}): SDKMessage {
  return cast({ type: "result", subtype: "success", is_error: false, result: value, ...extra });
}

export function failedResult(subtype: string, errors: string[]): SDKMessage {
  return cast({ type: "result", subtype, is_error: true, errors });
}

export const systemInit = cast({ type: "system", subtype: "init", session_id: "s" });
