// What the stand-in sidecar was sent, one JSON line per message, in the order it read them, and
// what it wrote, each line after the time it was written (KESTUL_STANDIN_OUTPUT_TIMES).
import { existsSync, readFileSync } from "node:fs";

/** The messages so far; none while the sidecar has not read its first one. */
export function transcript(file: string): Record<string, unknown>[] {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}

export interface WrittenLine {
  /** When it was written, on the monotonic clock. */
  ns: bigint;
  message: Record<string, unknown>;
}

/** The lines of an output-times file so far, in the order written; a line still being
 * written is not yet one of them. */
export function writtenLines(file: string): WrittenLine[] {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .flatMap((entry) => {
      const match = /^(\d+) (.*)$/.exec(entry);
      if (!match) return [];
      try {
        return [
          { ns: BigInt(match[1]!), message: JSON.parse(match[2]!) as Record<string, unknown> },
        ];
      } catch {
        return [];
      }
    });
}
