import { ignore } from "./ignore";

/**
 * Runs asynchronous tasks one after another in the order they were queued,
 * whatever the outcome of the task before.
 */
export class SerialQueue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.tail.then(task);
    this.tail = result.catch(ignore);
    return result;
  }
}
