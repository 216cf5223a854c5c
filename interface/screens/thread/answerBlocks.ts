// An answer's blocks in the page, one element each: a new piece changes only the blocks it
// changed, so the blocks above keep their elements, and with them their style and layout. An
// answer drawn anew shows its end first, and the blocks above it are laid in a slice at a time.
import { queueSlices, sliceStart, type SliceWork } from "./blockSlices";

/** How many blocks from the start are shown as they are. */
export function unchangedBlocks(shown: readonly string[], blocks: readonly string[]): number {
  let same = 0;
  while (same < shown.length && same < blocks.length && shown[same] === blocks[same]) same++;
  return same;
}

/** What a block grew by when only text changed at its end (an open code block's new lines, a
 * paragraph's new words): the text's HTML, how deep below the block's element it goes (the
 * element that the block's closing tags close first, along the last children), and how many
 * characters of the text shown before it go (the line break that ends a line still open). */
export function grownText(
  shown: string,
  grown: string,
): { text: string; depth: number; dropped: number } | null {
  const closing = /(?:<\/[a-z][a-z0-9]*>)+$/.exec(shown)?.[0];
  if (!closing || grown.length <= shown.length || !grown.endsWith(closing)) return null;
  const depth = closing.split("</").length - 2;
  const open = shown.length - closing.length;
  for (const dropped of shown[open - 1] === "\n" ? [0, 1] : [0]) {
    const kept = open - dropped;
    if (!grown.startsWith(shown.slice(0, kept))) continue;
    const text = grown.slice(kept, grown.length - closing.length);
    if (!text.includes("<")) return { text, depth, dropped };
  }
  return null;
}

// The renderer's HTML, which holds no markup of the answer's own, as nodes.
function fragmentOf(html: string): DocumentFragment {
  const template = document.createElement("template");
  template.innerHTML = html;
  return template.content;
}

/** The blocks of one answer in `element`. Line breaks stand between the elements as in the
 * whole answer's HTML, so that its text reads the same. */
export class AnswerBlocks implements SliceWork {
  private shown: readonly string[] = [];
  // How many of the first blocks shown are still to be laid in.
  private waiting = 0;

  constructor(
    private readonly element: Element,
    // Kept still while blocks are laid in above what it shows.
    private readonly scroller: () => Element | null,
  ) {}

  /** Brings the element from the blocks shown to `blocks`: the unchanged ones stay, the rest are
   * replaced by the new blocks' elements. */
  show(blocks: readonly string[]): void {
    const kept = unchangedBlocks(this.shown, blocks);
    const drawnAnew = this.waiting === this.shown.length || kept < this.waiting;
    const shown = this.shown;
    this.shown = blocks;
    if (!drawnAnew && kept === shown.length - 1 && kept === blocks.length - 1) {
      if (this.growLast(shown[kept]!, blocks[kept]!)) return;
    }
    if (drawnAnew) {
      this.element.replaceChildren();
      this.waiting = blocks.length;
      if (blocks.length > 0) queueSlices(this);
      return;
    }
    const keptElements = kept - this.waiting;
    const element = this.element;
    while (
      element.childElementCount > keptElements ||
      element.lastChild?.nodeType === Node.TEXT_NODE
    ) {
      element.lastChild!.remove();
    }
    if (kept === blocks.length) return;
    element.append(fragmentOf((keptElements > 0 ? "\n" : "") + blocks.slice(kept).join("\n")));
  }

  // The last block takes the text it grew by, so that a long code block still open is not
  // parsed and laid out anew whole for each of its new lines.
  private growLast(shown: string, grown: string): boolean {
    const growth = grownText(shown, grown);
    let target = this.element.lastElementChild;
    for (let depth = 0; growth && target && depth < growth.depth; depth++) {
      target = target.lastElementChild;
    }
    if (!growth || !target) return false;
    if (growth.dropped > 0) {
      const last = target.lastChild;
      if (!(last instanceof Text) || last.length < growth.dropped) return false;
      last.deleteData(last.length - growth.dropped, growth.dropped);
    }
    target.insertAdjacentHTML("beforeend", growth.text);
    return true;
  }

  layIn(budget: number): number {
    if (this.waiting === 0) return 0;
    const start = sliceStart(this.shown, this.waiting, budget);
    const html = this.shown.slice(start, this.waiting).join("\n");
    const first = this.element.firstChild;
    this.waiting = start;
    if (!first) {
      this.element.append(fragmentOf(html));
      return html.length;
    }
    // What the reader sees stays where it is as the blocks above it arrive.
    const scroller = this.scroller();
    const anchor = this.element.firstElementChild;
    const top = anchor?.getBoundingClientRect().top ?? 0;
    this.element.insertBefore(fragmentOf(`${html}\n`), first);
    if (scroller && anchor) scroller.scrollTop += anchor.getBoundingClientRect().top - top;
    return html.length;
  }
}
