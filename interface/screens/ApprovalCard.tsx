import { useState } from "preact/hooks";
import type { PendingApproval, PermissionDecision } from "../agent/types";
import { ApprovalSummary } from "../agent/approvalText";
import { asToolInput } from "../agent/toolInput";
import { ApprovalDetail } from "./ApprovalDetail";

interface ApprovalCardProps {
  approval: PendingApproval;
  onDecision: (permissionId: string, decision: PermissionDecision) => void;
}

const decisions: { decision: PermissionDecision; label: string; className: string }[] = [
  { decision: "deny", label: "deny", className: "approval-btn deny" },
  { decision: "allow_once", label: "allow once", className: "approval-btn allow-once primary" },
  { decision: "allow_thread", label: "allow for thread", className: "approval-btn allow-thread" },
  { decision: "allow_always", label: "allow always", className: "approval-btn allow-always" },
];

/** What the agent asks to run, in one sentence that unfolds to the exact request, and the four
 * answers. Shown anew (and folded) for every request: the caller keys it by permission id. */
export function ApprovalCard({ approval, onDecision }: ApprovalCardProps) {
  const [expanded, setExpanded] = useState(false);
  const input = asToolInput(approval.toolInput);
  return (
    <div class="approval-prompt" role="group" aria-label="approval">
      <div class="approval-header">
        <span class="approval-title">approve — {approval.toolName.toLowerCase()}</span>
        <span class="approval-scope-hint">scoped to this thread</span>
      </div>
      <div class="approval-summary-row">
        <span class="approval-summary">{ApprovalSummary(approval.toolName, input)}</span>
        <button
          type="button"
          class="approval-expand-toggle"
          aria-expanded={expanded}
          onClick={() => setExpanded(!expanded)}
        >
          {expanded ? "hide details" : "show details"}
        </button>
      </div>
      {expanded && <ApprovalDetail toolName={approval.toolName} toolInput={input} />}
      <div class="approval-buttons">
        {decisions.map(({ decision, label, className }) => (
          <button
            key={decision}
            type="button"
            class={className}
            data-decision={decision}
            onClick={() => onDecision(approval.permissionId, decision)}
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
