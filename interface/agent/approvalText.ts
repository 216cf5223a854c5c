// What the approval card says about a tool request: one plain sentence, and the exact command,
// path or input behind it.
import { shortenPath } from "../lib/paths";
import type { ToolInput } from "./toolInput";

// A field's text form; empty when it is missing.
function fieldText(input: ToolInput, name: string): string {
  const value = input[name];
  if (value === undefined || value === null) return "";
  return typeof value === "string" ? value : JSON.stringify(value);
}

const present = (input: ToolInput, name: string): boolean => fieldText(input, name) !== "";

const trimmed = (input: ToolInput, name: string): string => fieldText(input, name).trim();

const summaries: Record<string, (input: ToolInput) => string> = {
  Bash: (input) => trimmed(input, "description").toLowerCase() || "run a shell command",
  Read: (input) =>
    present(input, "file_path")
      ? `read ${shortenPath(fieldText(input, "file_path"))}`
      : "read a file",
  Edit: (input) =>
    present(input, "file_path")
      ? `edit ${shortenPath(fieldText(input, "file_path"))}`
      : "edit a file",
  Write: (input) =>
    present(input, "file_path")
      ? `create or overwrite ${shortenPath(fieldText(input, "file_path"))}`
      : "create or overwrite a file",
  Glob: (input) =>
    trimmed(input, "pattern")
      ? `search for files matching "${trimmed(input, "pattern")}"`
      : "search for files",
  Grep: (input) =>
    trimmed(input, "pattern")
      ? `search file contents for "${trimmed(input, "pattern")}"`
      : "search file contents",
  Agent: (input) => trimmed(input, "description").toLowerCase() || "run a sub-agent",
};

export function ApprovalSummary(toolName: string, toolInput: ToolInput): string {
  const summary = Object.hasOwn(summaries, toolName) ? summaries[toolName] : undefined;
  return summary ? summary(toolInput) : `use the ${toolName} tool`;
}

/** What the unfolded card shows, top to bottom; absent parts are left out. */
export interface ApprovalDetailContent {
  description?: string;
  path?: string;
  preview?: string;
}

// The first `limit` characters, and "..." on a line of its own when there was more.
function preview(text: string, limit: number): string {
  return text.length > limit ? `${text.slice(0, limit)}\n...` : text;
}

export function approvalDetailContent(
  toolName: string,
  toolInput: ToolInput,
): ApprovalDetailContent {
  if (toolName === "Bash" && present(toolInput, "command")) {
    const description = fieldText(toolInput, "description").toLowerCase();
    return {
      ...(present(toolInput, "description") ? { description } : {}),
      preview: fieldText(toolInput, "command"),
    };
  }
  if ((toolName === "Edit" || toolName === "Write") && present(toolInput, "file_path")) {
    const text = present(toolInput, "content")
      ? fieldText(toolInput, "content")
      : fieldText(toolInput, "new_string");
    return {
      path: fieldText(toolInput, "file_path"),
      ...(text !== "" ? { preview: preview(text, 300) } : {}),
    };
  }
  if (toolName === "Read" || toolName === "Glob" || toolName === "Grep") {
    const first = ["file_path", "path", "pattern"].find((name) => present(toolInput, name));
    if (first) return { path: fieldText(toolInput, first) };
  }
  return { preview: preview(JSON.stringify(toolInput, null, 2), 500) };
}
