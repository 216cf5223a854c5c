// Follows what the window shows between two states and keeps the latest sentences for the live
// regions: changes of the displayed thread's run, a decision on its approval card once the card
// has gone, and the browser sign-in starting. Several may come with one change; each is kept
// until newer ones push it out, so that none replaces another before it is read.

import type { PermissionDecision, QueryState } from "../agent/types";
import {
  decisionTaken,
  runAnnouncement,
  waitingForBrowser,
  type Announcement,
  type AnnouncementDraft,
} from "./announcements";

// Enough for what one change can say (a decision, then the run's end) and the one before it.
const KEPT = 3;

interface FollowedThread {
  readonly id: string;
  readonly query: QueryState;
}

export class Announcer {
  private recent: readonly Announcement[] = [];
  private serial = 0;
  private followed: FollowedThread | null = null;
  private waiting = false;
  private decision: { threadId: string; permissionId: string; said: AnnouncementDraft } | null =
    null;

  /** The latest sentences, oldest first; a new array whenever one is said. */
  get current(): readonly Announcement[] {
    return this.recent;
  }

  /** A decision on the card of `permissionId`, said once the card has gone: the agent goes on
   * only then, and an answer that was never sent leaves the card where it was. */
  decided(threadId: string, permissionId: string, decision: PermissionDecision): void {
    this.decision = { threadId, permissionId, said: decisionTaken(decision) };
  }

  /** Looks at the displayed thread and the sign-in as they are now. Another thread coming on
   * view says nothing: only changes of the one followed do. */
  follow(thread: FollowedThread | null, waitingForSignIn: boolean): void {
    const before = this.followed;
    this.followed = thread;
    if (waitingForSignIn && !this.waiting) this.say(waitingForBrowser);
    this.waiting = waitingForSignIn;
    if (!thread || before?.id !== thread.id || before.query === thread.query) return;
    const decision = this.decision;
    if (
      decision?.threadId === thread.id &&
      thread.query.pendingApproval?.permissionId !== decision.permissionId
    ) {
      this.decision = null;
      this.say(decision.said);
    }
    const draft = runAnnouncement(before.query, thread.query);
    if (draft) this.say(draft);
  }

  private say(draft: AnnouncementDraft): void {
    this.recent = [...this.recent, { ...draft, serial: ++this.serial }].slice(-KEPT);
  }
}
