// An answer's blocks in the page, one element each: a new piece changes only the blocks it
// changed, so the blocks above keep their elements, and with them their style and layout.

/** How many blocks from the start are shown as they are. */
export function unchangedBlocks(shown: readonly string[], blocks: readonly string[]): number {
  let same = 0;
  while (same < shown.length && same < blocks.length && shown[same] === blocks[same]) same++;
  return same;
}

/** Brings the element's children from the blocks `shown` to `blocks`: the unchanged ones stay,
 * the rest are replaced by the new blocks' elements. Line breaks stand between the elements as
 * in the whole answer's HTML, so that its text reads the same. */
export function showBlocks(
  element: Element,
  shown: readonly string[],
  blocks: readonly string[],
): void {
  const kept = unchangedBlocks(shown, blocks);
  while (element.childElementCount > kept || element.lastChild?.nodeType === Node.TEXT_NODE) {
    element.lastChild!.remove();
  }
  if (kept === blocks.length) return;
  const added = document.createElement("template");
  // The renderer's HTML, which holds no markup of the answer's own.
  added.innerHTML = (kept > 0 ? "\n" : "") + blocks.slice(kept).join("\n");
  element.append(added.content);
}
