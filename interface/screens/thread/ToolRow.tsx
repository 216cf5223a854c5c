import { ToolActivityLabel } from "../../agent/toolActivityLabel";
import { readToolInput } from "../../agent/toolInput";

/** One line for a tool call: what it did, in the agent's own terms. */
export function ToolRow({ toolName, content }: { toolName: string | undefined; content: string }) {
  const label = !toolName ? "[tool]" : ToolActivityLabel(toolName, readToolInput(content));
  return (
    <div class="thread-tool-row">
      <span class="thread-tool-text">{label}</span>
    </div>
  );
}
