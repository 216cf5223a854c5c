/** Stops a timer; calling it again does nothing. */
export type CancelTimer = () => void;

/** One-shot and repeating timers, injected so that tests drive time. */
export interface Timers {
  after(ms: number, callback: () => void): CancelTimer;
  every(ms: number, callback: () => void): CancelTimer;
}

// The globals are looked up on each call, so faked timers installed later still apply.
export const systemTimers: Timers = {
  after(ms, callback) {
    const handle = setTimeout(callback, ms);
    return () => clearTimeout(handle);
  },
  every(ms, callback) {
    const handle = setInterval(callback, ms);
    return () => clearInterval(handle);
  },
};
