// What the window says to a screen reader, in one place: short sentences for the moments that
// a reader cannot see happen (a run starting and ending, an approval asked for and decided, the
// browser sign-in). The model decides when; the live regions only read them out. The answer's
// streaming text is never among them.

import { agentWorkingText } from "../agent/activityText";
import { isActiveStatus } from "../agent/runStatus";
import type { LiveMessage, PermissionDecision, QueryState } from "../agent/types";
import { ApprovalSummary } from "../agent/approvalText";
import { asToolInput } from "../agent/toolInput";

/** Polite waits for the reader to finish; assertive interrupts, for what the user must act on. */
export type Urgency = "polite" | "assertive";

export interface Announcement {
  readonly text: string;
  readonly urgency: Urgency;
  /** Tells two equal sentences apart, so that the second is read out too. */
  readonly serial: number;
}

export type AnnouncementDraft = Omit<Announcement, "serial">;

const polite = (text: string): AnnouncementDraft => ({ text, urgency: "polite" });

const runStarted = polite(agentWorkingText);
const answerReady = polite("answer ready");
export const waitingForBrowser = polite("waiting for the browser sign-in");

function runStopped(reason: string): AnnouncementDraft {
  return polite(`the agent stopped: ${reason}`);
}

function approvalNeeded(toolName: string, toolInput: unknown): AnnouncementDraft {
  return {
    text: `approval needed: ${ApprovalSummary(toolName, asToolInput(toolInput))}`,
    urgency: "assertive",
  };
}

const decisionTexts: Record<PermissionDecision, string> = {
  deny: "denied",
  allow_once: "allowed once",
  allow_thread: "allowed for this thread",
  allow_always: "allowed always",
};

export function decisionTaken(decision: PermissionDecision): AnnouncementDraft {
  return polite(decisionTexts[decision]);
}

// How a run ended, from its messages (a run starts with none). The error's own row says what
// went wrong.
function runEnd(after: QueryState): AnnouncementDraft {
  const has = (type: LiveMessage["type"]) =>
    after.messages.some((message) => message.type === type);
  if (has("error")) return runStopped("an error");
  if (after.status === "done") return has("assistant") ? answerReady : runStopped("no answer");
  return runStopped("cancelled");
}

/**
 * What the change of one thread's agent state from `before` to `after` says, if anything: a
 * run starting, an approval appearing, or the run ending, with its answer or the reason it
 * stopped.
 */
export function runAnnouncement(before: QueryState, after: QueryState): AnnouncementDraft | null {
  const approval = after.pendingApproval;
  if (approval && approval.permissionId !== before.pendingApproval?.permissionId) {
    return approvalNeeded(approval.toolName, approval.toolInput);
  }
  const wasGoing = isActiveStatus(before.status);
  const going = isActiveStatus(after.status);
  if (!wasGoing && going) return runStarted;
  if (wasGoing && !going) return runEnd(after);
  return null;
}
