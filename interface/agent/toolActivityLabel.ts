// One-line labels for the agent's tool calls, shown in the thread and in the trace line.
import { shortenPath } from "../lib/paths";
import type { ToolInput } from "./toolInput";

const text = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;

const describe: Record<string, (input: ToolInput, prefix: string) => string> = {
  Read: (input, prefix) => `${prefix} ${shortenPath(input.file_path)}`.trim(),
  Edit: (input, prefix) => `${prefix} ${shortenPath(input.file_path)}`.trim(),
  Write: (input, prefix) => `${prefix} ${shortenPath(input.file_path)}`.trim(),
  Bash: (input, prefix) =>
    text(input.description)
      ? `${prefix} ${text(input.description)!.toLowerCase()}`
      : `${prefix} command`,
  Glob: (input, prefix) =>
    text(input.pattern) !== undefined ? `${prefix} ${text(input.pattern)}` : `${prefix} files`,
  Grep: (input, prefix) =>
    text(input.pattern) !== undefined ? `${prefix} "${text(input.pattern)}"` : `${prefix} contents`,
  Agent: (input, prefix) =>
    text(input.description)
      ? `${prefix} ${text(input.description)!.toLowerCase()}`
      : `${prefix} sub-agent`,
};

export function ToolActivityLabel(toolName: string, input: ToolInput): string {
  const prefix = `[${toolName.toLowerCase()}]`;
  const label = Object.hasOwn(describe, toolName) ? describe[toolName] : undefined;
  return label ? label(input, prefix) : prefix;
}
