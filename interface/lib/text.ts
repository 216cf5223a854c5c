// Text helpers shared by the session logic and the screens.

const isHighSurrogate = (unit: number): boolean => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number): boolean => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * The first `limit` UTF-16 code units of `text`, one fewer when the cut would fall between the
 * two halves of a character: a lone half is no character, and the host reads it as U+FFFD.
 */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const splitsPair =
    limit > 0 &&
    isHighSurrogate(text.charCodeAt(limit - 1)) &&
    isLowSurrogate(text.charCodeAt(limit));
  return text.slice(0, splitsPair ? limit - 1 : limit);
}

/** "1 thread", "2 threads": `count` and `noun`, with an "s" unless there is one. */
export function counted(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}
