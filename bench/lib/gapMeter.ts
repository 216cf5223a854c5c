// The page's longest main-thread task over a stretch, seen from inside the page: a timer that
// asks to run again at once runs late by as long as whatever held the thread. A key typed
// meanwhile waits as long before the page can take it.
import type { Kestul } from "../../driver/kestul.js";

export function startGapMeter(app: Kestul): Promise<unknown> {
  return app.driver.executeScript(
    `const meter = (window.__benchGapMeter = { longest: 0, running: true });
     let last = performance.now();
     const tick = () => {
       const now = performance.now();
       meter.longest = Math.max(meter.longest, now - last);
       last = now;
       if (meter.running) setTimeout(tick, 0);
     };
     setTimeout(tick, 0);`,
  );
}

/** Stops the meter; the longest gap between its runs, in milliseconds. */
export function stopGapMeter(app: Kestul): Promise<number> {
  return app.driver.executeScript<number>(
    `window.__benchGapMeter.running = false;
     return window.__benchGapMeter.longest;`,
  );
}
