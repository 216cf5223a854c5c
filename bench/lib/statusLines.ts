// The stand-in sidecar's "status" lines as it wrote them (KESTUL_STANDIN_OUTPUT_TIMES), and
// the delays from each to what it caused outside the program.
import { writtenLines } from "../../driver/transcript.js";
import { msBetween } from "./frameProbe.js";

export interface StatusLine {
  id: string;
  status: string;
  /** When it was written, on the monotonic clock. */
  ns: bigint;
}

/** The status lines of the sidecar's output-times file, in the order written. */
export function statusLines(file: string): StatusLine[] {
  return writtenLines(file).flatMap(({ ns, message }) =>
    message.type === "status"
      ? [{ id: String(message.id), status: String(message.status), ns }]
      : [],
  );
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
