// Runs start-up work that the first screen does not need once that screen has been painted:
// past the loading screen, after the frame that draws what it settled on.
import type { AppModel } from "./session/appModel";

// A hidden page gets no frames; the work must not wait for the window to be shown.
const FRAME_WAIT_LIMIT_MS = 1000;

/** Calls `work` once, after the first frame past the loading screen; the result cancels it. */
export function afterFirstScreen(
  model: Pick<AppModel, "state" | "subscribe">,
  work: () => void,
): () => void {
  let done = false;
  let unsubscribe: (() => void) | null = null;
  const runOnce = () => {
    if (done) return;
    done = true;
    work();
  };
  const afterNextPaint = () => {
    setTimeout(runOnce, FRAME_WAIT_LIMIT_MS);
    // A frame callback runs before its paint; a task queued from it runs after that paint.
    requestAnimationFrame(() => setTimeout(runOnce, 0));
  };
  if (model.state.onView !== "loading") {
    afterNextPaint();
  } else {
    unsubscribe = model.subscribe(() => {
      if (model.state.onView === "loading") return;
      unsubscribe?.();
      unsubscribe = null;
      afterNextPaint();
    });
  }
  return () => {
    done = true;
    unsubscribe?.();
  };
}
