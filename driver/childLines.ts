// Splits a child's output stream into lines (invalid UTF-8 becomes U+FFFD) and
// lets a test wait for a line it expects.
import type { Readable } from "node:stream";

type Waiter = {
  from: number;
  accepts: (line: string) => boolean;
  resolve: (index: number) => void;
  reject: (error: Error) => void;
};

export class ChildLines {
  readonly lines: string[] = [];
  #pending: Buffer[] = [];
  #waiters: Waiter[] = [];
  #endedBecause: string | null = null;

  constructor(stream: Readable) {
    stream.on("data", (chunk: Buffer) => this.#take(chunk));
    stream.on("end", () => this.#end("the stream ended"));
  }

  // Index of the first line at or after `from` that `accepts`; fails if the stream ends first.
  waitFor(accepts: (line: string) => boolean, from = 0): Promise<number> {
    const found = this.lines.findIndex((line, index) => index >= from && accepts(line));
    if (found >= 0) return Promise.resolve(found);
    if (this.#endedBecause) return Promise.reject(new Error(`no such line: ${this.#endedBecause}`));
    return new Promise((resolve, reject) => this.#waiters.push({ from, accepts, resolve, reject }));
  }

  #take(chunk: Buffer) {
    let start = 0;
    for (let end = chunk.indexOf(0x0a); end >= 0; end = chunk.indexOf(0x0a, start)) {
      this.#pending.push(chunk.subarray(start, end));
      this.#push(new TextDecoder().decode(Buffer.concat(this.#pending)));
      this.#pending = [];
      start = end + 1;
    }
    if (start < chunk.length) this.#pending.push(chunk.subarray(start));
  }

  #push(line: string) {
    const index = this.lines.push(line) - 1;
    this.#waiters = this.#waiters.filter((waiter) => {
      if (index < waiter.from || !waiter.accepts(line)) return true;
      waiter.resolve(index);
      return false;
    });
  }

  #end(reason: string) {
    this.#endedBecause = reason;
    for (const waiter of this.#waiters) waiter.reject(new Error(`no such line: ${reason}`));
    this.#waiters = [];
  }
}
