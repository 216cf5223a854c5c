// An answer that arrives piece by piece grows only at its end. Its finished blocks are rendered
// once and kept; each new piece renders again only the last block, which may still change.
import { fromMarkdown } from "mdast-util-from-markdown";
import { gfmFromMarkdown } from "mdast-util-gfm";
import { gfm } from "micromark-extension-gfm";
import { renderAssistantMessage } from "./renderMarkdown";

// Where the last top-level block of a Markdown text starts; 0 when it has at most one block.
function lastBlockStart(markdown: string): number {
  const tree = fromMarkdown(markdown, {
    extensions: [gfm()],
    mdastExtensions: [gfmFromMarkdown()],
  });
  const last = tree.children.at(-1);
  return tree.children.length > 1 ? (last?.position?.start.offset ?? 0) : 0;
}

export class GrowingAnswer {
  private finishedSource = "";
  private finishedHtml = "";

  constructor(private readonly render: (markdown: string) => string = renderAssistantMessage) {}

  html(content: string): string {
    if (!content.startsWith(this.finishedSource)) {
      // Not a continuation of what was shown: start over.
      this.finishedSource = "";
      this.finishedHtml = "";
    }
    const tail = content.slice(this.finishedSource.length);
    const split = lastBlockStart(tail);
    if (split > 0) {
      this.finishedHtml += this.render(tail.slice(0, split));
      this.finishedSource += tail.slice(0, split);
    }
    return this.finishedHtml + this.render(content.slice(this.finishedSource.length));
  }
}
