// Blocks are laid into the page a bounded amount at a time, so that no task holds the main
// thread for long however long the thread: the first amount before the next paint, the rest in
// tasks of their own, with frames and keys between them. The latest work goes first: a thread's
// answers are drawn from the top down and the view is at its end.

/** About what a task lays in, in characters of HTML: a screen's worth and more. */
export const SLICE_CHARACTERS = 24_000;

export interface SliceWork {
  /** Lays in a part of at most `budget` characters (or one block, if larger) and returns its
   * size, or 0 when nothing is left. */
  layIn(budget: number): number;
}

const queue: SliceWork[] = [];
let scheduled = false;

/** Queues `work`; its first part is laid in before the next paint. */
export function queueSlices(work: SliceWork): void {
  dropSlices(work);
  queue.push(work);
  schedule(queueMicrotask);
}

/** `work` is no longer shown: nothing more of it is laid in. */
export function dropSlices(work: SliceWork): void {
  const index = queue.indexOf(work);
  if (index >= 0) queue.splice(index, 1);
}

function schedule(next: (run: () => void) => void): void {
  if (scheduled) return;
  scheduled = true;
  next(runSlice);
}

function runSlice(): void {
  scheduled = false;
  let budget = SLICE_CHARACTERS;
  while (budget > 0 && queue.length > 0) {
    const laid = queue.at(-1)!.layIn(budget);
    if (laid === 0) queue.pop();
    budget -= laid;
  }
  if (queue.length > 0) schedule((run) => setTimeout(run, 0));
}

/** Where the slice of `blocks` that ends before `end` starts: as many blocks as fit `budget`
 * characters, and always at least one. */
export function sliceStart(blocks: readonly string[], end: number, budget: number): number {
  let start = end - 1;
  let size = blocks[start]?.length ?? 0;
  while (start > 0 && size + blocks[start - 1]!.length <= budget) {
    start--;
    size += blocks[start]!.length;
  }
  return Math.max(start, 0);
}
