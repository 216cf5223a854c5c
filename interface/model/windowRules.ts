// The window's rules: Escape, the pin, what the window gaining the focus resets (unless a drag
// just took it away), the screenshot that opens home with the picture attached, and the hand
// over of what the page holds when the host asks on the way out.

import { isBusyStatus } from "../agent/runStatus";
import type { ThreadRecorder } from "../agent/threadRecorder";
import type { HostEventSource, Unsubscribe } from "../host/ports";
import { ignore } from "../lib/ignore";
import type { ModelContext } from "./modelContext";
import type { Navigation } from "./navigation";

// A drag over the window takes the focus from the file manager and gives it back; the window
// gaining focus that soon after one is no return of the user, so nothing is reset.
const DRAG_GRACE_MS = 1500;

export class WindowRules {
  pinned = false;
  private lastDragTime = 0;
  private readonly stops: Unsubscribe[] = [];

  constructor(
    private readonly context: ModelContext,
    private readonly navigation: Navigation,
    private readonly recorder: Pick<ThreadRecorder, "record">,
  ) {}

  /** Follows the host's window events. */
  start(): void {
    const { host, now } = this.context.deps;
    this.listen(host.onWindowFocus, ({ focused }) => {
      if (focused) this.focusGained();
    });
    this.listen(host.onScreenshotCaptured, ({ path }) => this.screenshotCaptured(path));
    this.listen(host.onExitRequested, () => void this.handOver());
    this.listen(host.onDragDrop, () => {
      this.lastDragTime = now();
    });
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
  }

  /**
   * The window's Escape: stops the open thread's work, else goes back, else stops every run
   * and hides the window. Answers whether it acted, and so whether the key's default action
   * is to be suppressed; while an approval waits the card has the key.
   */
  escape(): boolean {
    const { agent, host } = this.context.deps;
    const screen = this.navigation.screen.screen;
    const id = this.navigation.displayedThreadId();
    const query = id !== null ? agent.getQueryState(id) : null;
    if (query?.pendingApproval) return false;
    if (screen === "conversation" && id !== null && isBusyStatus(query!.status)) {
      agent.abort(id).catch(ignore);
    } else if (screen !== "home") {
      this.navigation.back();
    } else {
      for (const active of agent.activeQueryIds) agent.abort(active).catch(ignore);
      host.hideWindow().catch(ignore);
    }
    return true;
  }

  togglePin(): void {
    this.pinned = !this.pinned;
    this.context.changed();
    // The flag is the user's wish; a host that did not take it changes nothing here.
    this.context.deps.host.setPinned(this.pinned).catch(ignore);
  }

  private focusGained(): void {
    const { agent, account, store, now } = this.context.deps;
    // The agent's session started ahead goes when unused for long; it starts again while the
    // user types.
    const token = account.state.token;
    if (token !== null) agent.prewarm(token).catch(ignore);
    store.refreshIndex().catch(ignore);
    if (now() - this.lastDragTime < DRAG_GRACE_MS) return;
    if (this.navigation.screen.screen === "conversation" || agent.hasActiveQuery) return;
    // The former active thread's state stays: its row may still show how its run ended.
    this.navigation.leaveForHome();
    this.context.changed();
  }

  private screenshotCaptured(path: string): void {
    // The thread on view is left running; its row in the recent list shows its status.
    this.navigation.leaveForHome([path]);
    this.context.changed();
  }

  /** On the way out: the messages the store has not had, and the store's writes under way, reach
   * the host before it is told that the page is ready. */
  private async handOver(): Promise<void> {
    const { store, host } = this.context.deps;
    this.recorder.record(this.navigation.activeThreadId);
    await store.written();
    await host.exitReady().catch(ignore);
  }

  // A listener the host refuses leaves that rule without its event; nothing else depends on it.
  private listen<T>(source: HostEventSource<T>, handler: (payload: T) => void): void {
    const guarded = (payload: T): void => {
      if (!this.context.disposed()) handler(payload);
    };
    new Promise<Unsubscribe>((resolve) => resolve(source(guarded))).then((stop) => {
      if (this.context.disposed()) stop();
      else this.stops.push(stop);
    }, ignore);
  }
}
