// The input bar's rules apart from its drawing: what Enter sends, and how new paths join the
// attached ones, and the rows the attached files' chips take.

import type { RunStatus } from "../../protocol/sidecarLines";
import { isBusyStatus } from "../agent/runStatus";

export interface Submission {
  /** Trimmed; empty when only files are sent. */
  text: string;
  files: string[];
}

/**
 * What Enter sends with the menu closed: nothing while the agent works or when there is
 * neither text nor a file. "awaiting_permission" does not hold a reply back.
 */
export function submission(
  text: string,
  attached: readonly string[],
  status: RunStatus,
): Submission | null {
  if (isBusyStatus(status)) return null;
  const trimmed = text.trim();
  if (trimmed === "" && attached.length === 0) return null;
  return { text: trimmed, files: [...attached] };
}

/**
 * `attached` followed by each of `added` not attached before, in order. Only the paths already
 * attached are skipped: a drop that names a path twice attaches it twice.
 */
export function attachPaths(attached: readonly string[], added: readonly string[]): string[] {
  const before = new Set(attached);
  return [...attached, ...added.filter((path) => !before.has(path))];
}

const CHIPS_PER_ROW = 4;

/** The rows the input bar's file chips take, four to a row. */
export function chipRows(attachedFileCount: number): number {
  return Math.ceil(attachedFileCount / CHIPS_PER_ROW);
}
