// Answers the sidecar waits for, keyed by the id it sent out
// (permission ids, local model request ids).
export class Waiters {
  #pending = new Map();

  expect(key) {
    return new Promise((resolve) => this.#pending.set(key, resolve));
  }

  // False when nobody waits for that key.
  settle(key, value) {
    const resolve = this.#pending.get(key);
    if (!resolve) return false;
    this.#pending.delete(key);
    resolve(value);
    return true;
  }

  forget(key) {
    this.#pending.delete(key);
  }
}
