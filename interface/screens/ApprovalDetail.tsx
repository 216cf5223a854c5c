import { approvalDetailContent } from "../agent/approvalText";
import type { ToolInput } from "../agent/toolInput";

/** The exact command, path or input behind an approval request. */
export function ApprovalDetail({
  toolName,
  toolInput,
}: {
  toolName: string;
  toolInput: ToolInput;
}) {
  const { description, path, preview } = approvalDetailContent(toolName, toolInput);
  return (
    <div class="approval-detail">
      {description !== undefined && <div class="approval-description">{description}</div>}
      {path !== undefined && <div class="approval-file-path">{path}</div>}
      {preview !== undefined && <pre class="command-preview">{preview}</pre>}
    </div>
  );
}
