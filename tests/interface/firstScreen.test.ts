import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  afterFirstScreen,
  drawFirstScreen,
  LOADING_SCREEN_DELAY_MS,
} from "../../interface/firstScreen";
import type { ScreenOnView } from "../../interface/session/appState";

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

  it("draws once, with the screen the lookup chose when it ends in time", () => {
    const seen: string[] = [];
    const { model, show, listeners } = fakeModel("loading");
    drawFirstScreen(model, () => seen.push((model as { state: { onView: string } }).state.onView));
    expect(seen).toEqual([]);
    show("home");
    expect(seen).toEqual(["home"]);
    expect(listeners.size).toBe(0);
    vi.advanceTimersByTime(LOADING_SCREEN_DELAY_MS * 10);
    expect(seen).toEqual(["home"]);
  });

  it("draws the loading screen once the lookup outlasts the delay, and only then", () => {
    const draw = vi.fn();
    const { model, show, listeners } = fakeModel("loading");
    drawFirstScreen(model, draw);
    vi.advanceTimersByTime(LOADING_SCREEN_DELAY_MS - 1);
    expect(draw).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(draw).toHaveBeenCalledTimes(1);
    expect(listeners.size).toBe(0);
    show("welcome");
    expect(draw).toHaveBeenCalledTimes(1);
  });

  it("draws at once when the model is already past loading", () => {
    const draw = vi.fn();
    drawFirstScreen(fakeModel("welcome").model, draw);
    expect(draw).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(LOADING_SCREEN_DELAY_MS);
    expect(draw).toHaveBeenCalledTimes(1);
  });
});
