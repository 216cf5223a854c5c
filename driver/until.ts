// Waiting for what the program or a peer does in its own time: a reading taken again and again
// until it holds, or a deadline passes.

/** The first reading that holds, read every `everyMs`; fails after `deadlineMs` saying `what`
 * was awaited and what was last read. A reading that throws counts as not yet readable. */
export async function until<T>(
  read: () => Promise<T>,
  holds: (value: T) => boolean,
  what: string,
  deadlineMs = 10_000,
  everyMs = 50,
): Promise<T> {
  const end = Date.now() + deadlineMs;
  let last: T | undefined;
  for (;;) {
    try {
      last = await read();
      if (holds(last)) return last;
    } catch {
      // not readable yet
    }
    if (Date.now() > end) {
      throw new Error(`gave up waiting for ${what}; last reading: ${JSON.stringify(last)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}
