import type { PendingApproval, PermissionDecision } from "../session/types";

interface ApprovalButtonsProps {
  approval: PendingApproval;
  onDecision: (permissionId: string, decision: PermissionDecision) => void;
}

const decisions: { decision: PermissionDecision; label: string; className: string }[] = [
  { decision: "deny", label: "deny", className: "approval-btn deny" },
  { decision: "allow_once", label: "allow once", className: "approval-btn allow-once primary" },
  { decision: "allow_thread", label: "allow for thread", className: "approval-btn allow-thread" },
  { decision: "allow_always", label: "allow always", className: "approval-btn allow-always" },
];

/** What the agent asks to run, and the four answers. */
export function ApprovalButtons({ approval, onDecision }: ApprovalButtonsProps) {
  return (
    <div class="approval-prompt" role="group" aria-label="approval">
      <div class="approval-header">
        <span class="approval-title">approve — {approval.toolName.toLowerCase()}</span>
        <span class="approval-scope-hint">scoped to this thread</span>
      </div>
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
