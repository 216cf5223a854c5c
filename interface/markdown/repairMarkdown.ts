// Closes what an assistant text left open, so that a reply cut off mid-stream (or written
// carelessly) renders as the reader expects: no stray list numbering from years, no half
// links, no code block or emphasis running to the end of the thread.

const FENCE = "```";

/** "2024." at the start of a line would start an ordered list numbered 2024. Line by line, so
 * that a text cut at a line start is escaped as its parts are. */
export function escapeLongListNumbers(text: string): string {
  return text.replace(/^(\d{3,})\.(?=\s|$)/gm, "$1\\.");
}

// "[text](partial-targ" at the very end: keep "[text]".
function dropUnfinishedLinkTarget(text: string): string {
  return text.replace(/(\[[^\]\n]*\])\([^)\n]*$/, "$1");
}

// A "[" with neither "]" nor a line break after it up to the end: the first such one goes. Only
// a bracket after the last "]" and the last line break can be one.
function dropUnclosedBracket(text: string): string {
  const lastStop = Math.max(text.lastIndexOf("]"), text.lastIndexOf("\n"));
  const at = text.indexOf("[", lastStop + 1);
  return at === -1 ? text : text.slice(0, at) + text.slice(at + 1);
}

function closeOpenFence(text: string): string {
  const fences = text.split("\n").filter((line) => line.startsWith(FENCE)).length;
  if (fences % 2 === 0) return text;
  return text + (text.endsWith("\n") ? "" : "\n") + FENCE;
}

// Backticks outside inline code spans, and "**" runs, each closed when left odd.
function closeInlineMarks(stretch: string): string {
  const outsideCode = stretch.replace(/`[^`\n]*`/g, "");
  let repaired = stretch;
  if ((outsideCode.match(/`/g)?.length ?? 0) % 2 === 1) repaired += "`";
  if ((repaired.match(/\*\*/g)?.length ?? 0) % 2 === 1) repaired += "**";
  return repaired;
}

// The text cut into code stretches (shortest runs from ``` to the next ```) and the stretches
// between them, in order.
function stretches(text: string): { code: boolean; text: string }[] {
  const parts: { code: boolean; text: string }[] = [];
  let rest = text;
  for (;;) {
    const open = rest.indexOf(FENCE);
    const close = open === -1 ? -1 : rest.indexOf(FENCE, open + FENCE.length);
    if (close === -1) {
      parts.push({ code: false, text: rest });
      return parts;
    }
    parts.push({ code: false, text: rest.slice(0, open) });
    parts.push({ code: true, text: rest.slice(open, close + FENCE.length) });
    rest = rest.slice(close + FENCE.length);
  }
}

/** Closes what the end of a text left open: a link target, a bracket, a fence, inline marks. */
export function closeUnfinished(content: string): string {
  if (content === "") return content;
  let text = dropUnfinishedLinkTarget(content);
  text = dropUnclosedBracket(text);
  text = closeOpenFence(text);
  return stretches(text)
    .map((part) => (part.code ? part.text : closeInlineMarks(part.text)))
    .join("");
}

export function repairMarkdown(content: string): string {
  return closeUnfinished(escapeLongListNumbers(content));
}
