// Tool permissions: the agent's program asks through the SDK's canUseTool callback, the
// person decides in the window. One request is shown at a time; more wait their turn.
import type { PermissionResult, PermissionUpdate } from "@anthropic-ai/claude-agent-sdk";
import type { PermissionRequestReport as PermissionRequest } from "../protocol/sidecarLines";

const deniedMessage = "The user denied this tool use.";

/** The answer for a decision, or null for a decision that is none of the three. "allow
 * always" becomes allow rules for this session only: the program's own suggestions would
 * write them into the project's settings files. */
export function permissionResult(
  decision: string,
  toolName: string,
  suggestions: readonly PermissionUpdate[],
): PermissionResult | null {
  switch (decision) {
    case "allow_once":
      return { behavior: "allow" };
    case "allow_always":
      return { behavior: "allow", updatedPermissions: sessionAllowRules(toolName, suggestions) };
    case "deny":
      return { behavior: "deny", message: deniedMessage };
    default:
      return null;
  }
}

function sessionAllowRules(
  toolName: string,
  suggestions: readonly PermissionUpdate[],
): PermissionUpdate[] {
  const rules = suggestions.flatMap((update) =>
    update.type === "addRules" && update.behavior === "allow" ? update.rules : [],
  );
  return [
    {
      type: "addRules",
      rules: rules.length > 0 ? rules : [{ toolName }],
      behavior: "allow",
      destination: "session",
    },
  ];
}

interface Waiting extends PermissionRequest {
  suggestions: readonly PermissionUpdate[];
  resolve: (result: PermissionResult) => void;
}

export type AnswerOutcome = "allowed" | "denied" | "unknown request" | "unknown decision";

export class PermissionDesk {
  private readonly waiting: Waiting[] = [];

  /** `show` puts a request before the person; it is called for one request at a time. */
  constructor(private readonly show: (request: PermissionRequest) => void) {}

  ask(
    request: PermissionRequest,
    suggestions: readonly PermissionUpdate[],
    signal: AbortSignal,
  ): Promise<PermissionResult> {
    return new Promise((resolve) => {
      const entry = { ...request, suggestions, resolve };
      this.waiting.push(entry);
      signal.addEventListener("abort", () =>
        this.settle(entry, { behavior: "deny", message: deniedMessage }),
      );
      if (this.waiting.length === 1) this.show(request);
    });
  }

  answer(permissionId: string, decision: string): AnswerOutcome {
    const entry = this.waiting.find((waiting) => waiting.permissionId === permissionId);
    if (!entry) return "unknown request";
    const result = permissionResult(decision, entry.toolName, entry.suggestions);
    this.settle(entry, result ?? { behavior: "deny", message: deniedMessage });
    if (!result) return "unknown decision";
    return result.behavior === "allow" ? "allowed" : "denied";
  }

  /** Denies everything still waiting; with `interrupt` the run stops as well. */
  denyAll(message: string, interrupt: boolean): void {
    for (const entry of [...this.waiting])
      this.settle(entry, { behavior: "deny", message, interrupt });
  }

  get pending(): boolean {
    return this.waiting.length > 0;
  }

  private settle(entry: Waiting, result: PermissionResult): void {
    const index = this.waiting.indexOf(entry);
    if (index === -1) return;
    this.waiting.splice(index, 1);
    entry.resolve(result);
    const next = this.waiting[0];
    if (index === 0 && next) this.show(next);
  }
}
