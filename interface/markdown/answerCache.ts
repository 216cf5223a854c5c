// Answers' blocks by their text, so that a thread opened again, or an answer drawn anew, parses
// nothing. Each growing answer keeps one entry, its latest text's; the least recently used go
// once the HTML held passes a bound: about two answers of a megabyte (a megabyte of Markdown is
// about 1.2 million characters of HTML), a few megabytes of the page's memory.
const HELD_CHARACTERS = 3_000_000;

export class AnswerCache {
  private readonly entries = new Map<string, readonly string[]>();
  private held = 0;

  constructor(private readonly limit = HELD_CHARACTERS) {}

  get(content: string): readonly string[] | undefined {
    const blocks = this.entries.get(content);
    if (blocks) {
      this.entries.delete(content);
      this.entries.set(content, blocks);
    }
    return blocks;
  }

  /** Keeps `blocks` for `content` in place of what `previous` (the same answer, shorter) had. */
  replace(previous: string | null, content: string, blocks: readonly string[]): void {
    if (previous !== null) this.delete(previous);
    this.delete(content);
    this.entries.set(content, blocks);
    this.held += size(blocks);
    for (const [oldest] of this.entries) {
      if (this.held <= this.limit || oldest === content) break;
      this.delete(oldest);
    }
  }

  private delete(content: string): void {
    const blocks = this.entries.get(content);
    if (!blocks) return;
    this.held -= size(blocks);
    this.entries.delete(content);
  }
}

function size(blocks: readonly string[]): number {
  return blocks.reduce((sum, html) => sum + html.length, 0);
}
