// Tells the user by a desktop notification when a thread's run has finished or waits for an
// approval, so that the window need not stay open: one notification per thread until the
// thread works again.

import type { RunStatus } from "../../protocol/sidecarLines";
import type { NotificationHost } from "../host/ports";
import { ignore } from "../lib/ignore";
import { taggedLog } from "../lib/log";
import { isBusyStatus, wantsThePerson } from "./runStatus";
import type { QueryState } from "./types";

/** The agent's per-thread states and each change of a status, as the query controller offers them. */
export interface AgentQueries {
  readonly queries: ReadonlyMap<string, QueryState>;
  watchStatuses(listener: () => void): () => void;
}

export const notificationTitle = "kestul";
export const approvalBody = "approval needed — tap to review";
export const doneBody = "done";

const notifierLog = taggedLog("useNotifications");

// Notifications are granted here exactly when a notification server answers on the bus.
const deniedWarning =
  "notification permission not granted — no notification server answers on the session bus; agent alerts will be silent";

/** Whether a thread that went from `prev` to `cur` has something to tell. */
function isDue(prev: RunStatus | undefined, cur: RunStatus): boolean {
  if (prev === undefined) return cur === "awaiting_permission";
  return isBusyStatus(prev) && wantsThePerson(cur);
}

export class AgentNotifier {
  private granted = false;
  private reasked = false;
  private disposed = false;
  private readonly notified = new Set<string>();
  private readonly lastStatuses = new Map<string, RunStatus>();
  private stopWatching: (() => void) | undefined;

  constructor(
    private readonly agent: AgentQueries,
    private readonly host: NotificationHost,
  ) {}

  /** Watches the agent's threads and finds out whether notifications may be shown. */
  async start(): Promise<void> {
    this.stopWatching = this.agent.watchStatuses(() => this.look());
    try {
      const state = await this.host.permissionState();
      let granted =
        state !== "default" ? state === "granted" : await this.host.isPermissionGranted();
      if (!granted) granted = (await this.host.requestPermission()) === "granted";
      if (this.disposed) return;
      this.granted = granted;
      if (!granted) notifierLog.warn(deniedWarning);
    } catch (failure) {
      notifierLog.warn("permission init failed:", failure);
    }
  }

  dispose(): void {
    this.disposed = true;
    this.stopWatching?.();
  }

  private look(): void {
    const queries = this.agent.queries;
    for (const id of [...this.lastStatuses.keys()]) {
      if (queries.has(id)) continue;
      this.lastStatuses.delete(id);
      this.notified.delete(id);
    }
    for (const [id, { status }] of queries) {
      const prev = this.lastStatuses.get(id);
      if (isBusyStatus(status)) this.notified.delete(id);
      if (isDue(prev, status) && !this.notified.has(id)) {
        this.notified.add(id);
        void this.raise(status);
      }
      this.lastStatuses.set(id, status);
    }
  }

  private async raise(status: RunStatus): Promise<void> {
    if (!this.granted) {
      if (this.reasked) return;
      this.reasked = true;
      try {
        this.granted = (await this.host.requestPermission()) === "granted";
      } catch (failure) {
        notifierLog.warn("permission re-request failed:", failure);
      }
      if (!this.granted) return;
    }
    const body = status === "awaiting_permission" ? approvalBody : doneBody;
    // Showing reports no failure: a notification that did not show changes nothing here.
    this.host.notify(notificationTitle, body).catch(ignore);
  }
}
