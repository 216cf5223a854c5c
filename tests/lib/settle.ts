// Lets the work that the code under test has queued run before a test looks at its effects.

/** With "timers" (the default) waits for a timer due at once, so that every promise reaction and
 * every zero-delay timer queued before has run. With "immediate" waits one turn of the event
 * loop, for tests whose timers are fake (setImmediate stays real there). */
export function settle(wait: "timers" | "immediate" = "timers"): Promise<void> {
  return new Promise((resolve) =>
    wait === "timers" ? setTimeout(resolve, 0) : setImmediate(resolve),
  );
}
