// The start's two waits on the first screen: drawing it once it is known which screen it is and
// its faces are there, and start-up work that it does not need, once it has been painted.
import type { AppModel } from "./model/appModel";

type ScreenModel = Pick<AppModel, "state" | "subscribe">;

// The first screen waits for the stored token's lookup, which picks it, and for the embedded
// faces, both of which usually arrive within a few milliseconds; past this limit it is drawn as
// things stand (the loading screen, or the system's faces until the embedded ones arrive).
export const FIRST_DRAW_LIMIT_MS = 100;

/** The two faces as the first screen's text takes them: `FontFaceSet.load` fetches only the
 * files whose unicode-range holds its sample text, a space, which is the latin one. */
export const firstPaintFaces = ['1em "Inter Tight Variable"', '1em "JetBrains Mono Variable"'];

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

/** Calls `draw` once: when the model is past the loading screen and `facesLoaded` has settled,
 * or at `FIRST_DRAW_LIMIT_MS`, whichever comes first. */
export function drawFirstScreen(
  model: ScreenModel,
  facesLoaded: Promise<unknown>,
  draw: () => void,
): void {
  let drawn = false;
  let pastLoading = false;
  let facesSettled = false;
  let stopWaiting: (() => void) | undefined;
  const drawOnce = () => {
    if (drawn) return;
    drawn = true;
    clearTimeout(timer);
    stopWaiting?.();
    draw();
  };
  const drawWhenReady = () => {
    if (pastLoading && facesSettled) drawOnce();
  };
  const timer = setTimeout(drawOnce, FIRST_DRAW_LIMIT_MS);
  // A face that failed to load leaves its text to the system's faces: nothing to wait for.
  const settle = () => {
    facesSettled = true;
    drawWhenReady();
  };
  facesLoaded.then(settle, settle);
  stopWaiting = whenPastLoading(model, () => {
    pastLoading = true;
    drawWhenReady();
  });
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
