// The start's two waits on the first screen: drawing it once the stored token's lookup has
// decided which screen it is, and start-up work that it does not need, once it has been painted.
import type { AppModel } from "./session/appModel";

type ScreenModel = Pick<AppModel, "state" | "subscribe">;

// The loading screen is drawn only when the lookup takes longer than this: it usually ends
// before the first frame, and a frame of the loading screen would then only delay the next.
export const LOADING_SCREEN_DELAY_MS = 100;

// A hidden page gets no frames; the work must not wait for the window to be shown.
const FRAME_WAIT_LIMIT_MS = 1000;

/** Calls `then` once the model is past the loading screen, at once when it is already; the
 * result cancels it. */
export function whenPastLoading(model: ScreenModel, then: () => void): () => void {
  if (model.state.onView !== "loading") {
    then();
    return () => undefined;
  }
  const unsubscribe = model.subscribe(() => {
    if (model.state.onView === "loading") return;
    unsubscribe();
    then();
  });
  return unsubscribe;
}

/** Calls `draw` once: past the loading screen, or when the lookup is still running after
 * `LOADING_SCREEN_DELAY_MS`, to draw the loading screen. */
export function drawFirstScreen(model: ScreenModel, draw: () => void): void {
  let drawn = false;
  let stopWaiting: (() => void) | undefined;
  const drawOnce = () => {
    if (drawn) return;
    drawn = true;
    clearTimeout(timer);
    stopWaiting?.();
    draw();
  };
  const timer = setTimeout(drawOnce, LOADING_SCREEN_DELAY_MS);
  stopWaiting = whenPastLoading(model, drawOnce);
}

/** Calls `work` once, after the first frame past the loading screen; the result cancels it. */
export function afterFirstScreen(model: ScreenModel, work: () => void): () => void {
  let done = false;
  const runOnce = () => {
    if (done) return;
    done = true;
    work();
  };
  const stopWaiting = whenPastLoading(model, () => {
    setTimeout(runOnce, FRAME_WAIT_LIMIT_MS);
    // A frame callback runs before its paint; a task queued from it runs after that paint.
    requestAnimationFrame(() => setTimeout(runOnce, 0));
  });
  return () => {
    done = true;
    stopWaiting();
  };
}
