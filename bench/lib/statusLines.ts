// The stand-in sidecar's "status" lines as it wrote them (KESTUL_STANDIN_OUTPUT_TIMES), and
// the delays from each to what it caused outside the program.
import { readFileSync } from "node:fs";
import { msBetween } from "./frameProbe.js";

export interface StatusLine {
  id: string;
  status: string;
  /** When it was written, on the monotonic clock. */
  ns: bigint;
}

/** The status lines of the sidecar's output-times file, in the order written. */
export function statusLines(file: string): StatusLine[] {
  return readFileSync(file, "utf8")
    .split("\n")
    .flatMap((entry) => {
      const match = /^(\d+) (.*)$/.exec(entry);
      if (!match) return [];
      const message = JSON.parse(match[2]!) as { type?: string; id?: string; status?: string };
      if (message.type !== "status") return [];
      return [{ id: message.id!, status: message.status!, ns: BigInt(match[1]!) }];
    });
}

/**
 * For each line sent from `fromNs` on, the delay to the first of `eventsNs` after it; that
 * event must come before the next line, or the line caused `what` not at all.
 */
export function delaysToFirstEvent(
  sentNs: readonly bigint[],
  fromNs: bigint,
  eventsNs: readonly bigint[],
  what: string,
): number[] {
  const measured: number[] = [];
  sentNs.forEach((sent, i) => {
    if (sent < fromNs) return;
    const event = eventsNs.find((time) => time >= sent);
    const next = sentNs[i + 1];
    if (event === undefined || (next !== undefined && event >= next)) {
      throw new Error(`status line ${i + 1} caused no ${what} before the next one`);
    }
    measured.push(msBetween(sent, event));
  });
  return measured;
}
