// What the stand-in sidecar was sent, one JSON line per message, in the order it read them.
import { existsSync, readFileSync } from "node:fs";

/** The messages so far; none while the sidecar has not read its first one. */
export function transcript(file: string): Record<string, unknown>[] {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}
