// Failures and delays a test asks for, per request path.
export class Faults {
  #failures = new Map();
  #delays = new Map();

  // The next `count` requests to `path` answer `status` (0: the connection drops).
  fail(path, status, count) {
    this.#failures.set(path, { status, remaining: count });
  }

  // Every request to `path` waits `ms` first; 0 removes the delay.
  delay(path, ms) {
    if (ms > 0) this.#delays.set(path, ms);
    else this.#delays.delete(path);
  }

  // The status the next request to `path` must answer, or null.
  takeFailure(path) {
    const failure = this.#failures.get(path);
    if (!failure) return null;
    failure.remaining -= 1;
    if (failure.remaining <= 0) this.#failures.delete(path);
    return failure.status;
  }

  delayFor(path) {
    return this.#delays.get(path) ?? 0;
  }

  snapshot() {
    return { failures: Object.fromEntries(this.#failures), delays: Object.fromEntries(this.#delays) };
  }
}
