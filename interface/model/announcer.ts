// Follows what the window shows between two states and keeps the last sentence for the live
// regions: a change of the displayed thread's run, the browser sign-in starting, or what the
// model says itself (a decision on the approval card).

import type { QueryState } from "../agent/types";
import {
  runAnnouncement,
  waitingForBrowser,
  type Announcement,
  type AnnouncementDraft,
} from "./announcements";

export class Announcer {
  private last: Announcement | null = null;
  private serial = 0;
  private followed: { id: string; query: QueryState } | null = null;
  private waiting = false;

  /** The latest sentence; a new object for each one said. */
  get current(): Announcement | null {
    return this.last;
  }

  say(draft: AnnouncementDraft): void {
    this.last = { ...draft, serial: ++this.serial };
  }

  /** Looks at the displayed thread and the sign-in as they are now. Another thread coming on
   * view says nothing: only changes of the one followed do. */
  follow(thread: { id: string; query: QueryState } | null, waitingForSignIn: boolean): void {
    const before = this.followed;
    this.followed = thread;
    if (waitingForSignIn && !this.waiting) this.say(waitingForBrowser);
    this.waiting = waitingForSignIn;
    if (!thread || before?.id !== thread.id || before.query === thread.query) return;
    const draft = runAnnouncement(before.query, thread.query);
    if (draft) this.say(draft);
  }
}
