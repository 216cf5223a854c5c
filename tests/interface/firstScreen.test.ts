import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  afterFirstScreen,
  drawFirstScreen,
  FIRST_DRAW_LIMIT_MS,
} from "../../interface/firstScreen";
import type { ScreenOnView } from "../../interface/model/appState";

// A model whose screen the test moves, with the one subscription the helper takes.
function fakeModel(onView: ScreenOnView) {
  const listeners = new Set<() => void>();
  const model = {
    state: { onView } as { onView: ScreenOnView },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  const show = (next: ScreenOnView) => {
    model.state = { onView: next };
    for (const listener of [...listeners]) listener();
  };
  return { model: model as never, show, listeners };
}

describe("afterFirstScreen", () => {
  let frames: (() => void)[];
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  const paintFrame = () => frames.splice(0).forEach((callback) => callback());

  it("waits past the loading screen and its frame, then runs the work once", () => {
    const work = vi.fn();
    const { model, show, listeners } = fakeModel("loading");
    afterFirstScreen(model, work);
    vi.advanceTimersByTime(5000);
    expect(work).not.toHaveBeenCalled();

    show("home");
    expect(listeners.size).toBe(0);
    vi.advanceTimersByTime(0);
    expect(work).not.toHaveBeenCalled();
    paintFrame();
    vi.advanceTimersByTime(0);
    expect(work).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("runs without frames when the page is hidden and gets none", () => {
    const work = vi.fn();
    afterFirstScreen(fakeModel("welcome").model, work);
    vi.advanceTimersByTime(999);
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("does nothing once cancelled", () => {
    const work = vi.fn();
    const { model, show, listeners } = fakeModel("loading");
    const cancel = afterFirstScreen(model, work);
    cancel();
    expect(listeners.size).toBe(0);
    show("home");
    const other = vi.fn();
    const cancelLater = afterFirstScreen(fakeModel("home").model, other);
    cancelLater();
    paintFrame();
    vi.advanceTimersByTime(5000);
    expect(work).not.toHaveBeenCalled();
    expect(other).not.toHaveBeenCalled();
  });
});

describe("drawFirstScreen", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // A promise the test settles, standing for the faces' loading.
  function faces() {
    let settle!: (loaded: boolean) => void;
    const loaded = new Promise<void>((resolve, reject) => {
      settle = (ok) => (ok ? resolve() : reject(new Error("no face")));
    });
    return { loaded, settle };
  }

  it("draws once, with the screen the lookup chose, when the lookup and the faces are in", async () => {
    const seen: string[] = [];
    const { model, show, listeners } = fakeModel("loading");
    const face = faces();
    drawFirstScreen(model, face.loaded, () =>
      seen.push((model as { state: { onView: string } }).state.onView),
    );
    show("home");
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([]);
    face.settle(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual(["home"]);
    expect(listeners.size).toBe(0);
    await vi.advanceTimersByTimeAsync(FIRST_DRAW_LIMIT_MS * 10);
    expect(seen).toEqual(["home"]);
  });

  it("draws as soon as the lookup ends when the faces came first, or failed", async () => {
    for (const loaded of [true, false]) {
      const draw = vi.fn();
      const { model, show } = fakeModel("loading");
      const face = faces();
      drawFirstScreen(model, face.loaded, draw);
      face.settle(loaded);
      await vi.advanceTimersByTimeAsync(0);
      expect(draw).not.toHaveBeenCalled();
      show("welcome");
      expect(draw).toHaveBeenCalledTimes(1);
    }
  });

  it("draws what there is at the limit, and only once", async () => {
    const draw = vi.fn();
    const { model, show, listeners } = fakeModel("loading");
    const face = faces();
    drawFirstScreen(model, face.loaded, draw);
    await vi.advanceTimersByTimeAsync(FIRST_DRAW_LIMIT_MS - 1);
    expect(draw).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(draw).toHaveBeenCalledTimes(1);
    expect(listeners.size).toBe(0);
    show("welcome");
    face.settle(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(draw).toHaveBeenCalledTimes(1);
  });
});
