// "Allow for this thread": the user's yes to one tool request also answers the same request,
// later in the same thread, without asking again.

import type { SidecarDecision } from "../../protocol/sidecarLines";
import type { PendingApproval, PermissionDecision } from "./types";

// The same request is the same tool with the same input, written the same way: members in the
// order received, so an input whose members come in another order asks again.
function requestKey(toolName: string, toolInput: unknown): string {
  return `${toolName}::${JSON.stringify(toolInput)}`;
}

/** The decision the sidecar hears: it knows no thread-wide allowance, only this once. */
export function sidecarDecision(decision: PermissionDecision): SidecarDecision {
  return decision === "allow_thread" ? "allow_once" : decision;
}

/** The requests the user allowed for the rest of a thread, by thread. */
export class AutoAllow {
  private readonly keys = new Map<string, Set<string>>();

  allow(threadId: string, request: Omit<PendingApproval, "permissionId">): void {
    let keys = this.keys.get(threadId);
    if (!keys) {
      keys = new Set();
      this.keys.set(threadId, keys);
    }
    keys.add(requestKey(request.toolName, request.toolInput));
  }

  allows(threadId: string, request: Omit<PendingApproval, "permissionId">): boolean {
    return this.keys.get(threadId)?.has(requestKey(request.toolName, request.toolInput)) ?? false;
  }

  /** A cleared thread starts asking again. */
  forget(threadId: string): void {
    this.keys.delete(threadId);
  }
}
