// Runs in kestul's page: a query controller of its own (the interface's real one, with its
// sidecar channel) asks the stand-in sidecar for a flood of "message" lines, and notes when
// they reach the controller's state, while a timer watches the page's event loop.
import { QueryController } from "../../interface/agent/queryController";

export interface FloodResult {
  /** "message" lines that reached the controller's state. */
  lines: number;
  /** From sending the query to the last line in the state. */
  totalMs: number;
  /** From the first line in the state to the last. */
  flowMs: number;
  /** Longest time between two ticks of the watch timer: how long the page kept it waiting. */
  longestGapMs: number;
  watchIntervalMs: number;
}

const watchIntervalMs = 5;

const runEnded = (status: string) => status === "done" || status === "idle";

// Longest gap between ticks of a short repeating timer: a stalled event loop delays ticks.
function watchEventLoop(): () => number {
  let last = performance.now();
  let longest = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, watchIntervalMs);
  return () => {
    clearInterval(timer);
    return Math.max(longest, performance.now() - last);
  };
}

export async function flood(lines: number): Promise<FloodResult> {
  const controller = new QueryController();
  await controller.start();
  const id = crypto.randomUUID();
  const stopWatch = watchEventLoop();
  const sent = performance.now();
  try {
    return await new Promise<FloodResult>((resolve, reject) => {
      let first: number | undefined;
      const stopListening = controller.subscribe(() => {
        if (!controller.queries.has(id)) return;
        const state = controller.getQueryState(id);
        const count = state.messages.length;
        const now = performance.now();
        if (count > 0) first ??= now;
        // A run that ends early (or a sidecar that dies) settles it with what arrived.
        if (count < lines && !runEnded(state.status)) return;
        stopListening();
        resolve({
          lines: count,
          totalMs: now - sent,
          flowMs: now - (first ?? now),
          longestGapMs: stopWatch(),
          watchIntervalMs,
        });
      });
      controller.submitQuery(id, `scenario:flood ${lines}`, "").catch(reject);
    });
  } finally {
    stopWatch();
    controller.tearDown();
  }
}
