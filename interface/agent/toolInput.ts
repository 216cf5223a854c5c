// A tool call's input as the interface reads it: the tool's named arguments, or none.

import { isPlainObject } from "../../protocol/plainObject";

export type ToolInput = Record<string, unknown>;

/** The value as a tool input: an object, or empty. */
export function asToolInput(value: unknown): ToolInput {
  return isPlainObject(value) ? value : {};
}

/** A tool_use message's content read back as the tool's input: an object, or empty. */
export function readToolInput(content: string): ToolInput {
  try {
    return asToolInput(JSON.parse(content));
  } catch {
    return {};
  }
}
