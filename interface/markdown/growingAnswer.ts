// An answer as the reader sees it, perhaps while it still arrives piece by piece: its top-level
// blocks, each as the HTML of one element. An answer grows only at its end, so every block but
// the last two is finished and keeps its HTML from then on (the last one may still change, and
// may still turn out to continue the one before: "2" becoming "2. item" of the list above it);
// the unfinished ones are rendered as repaired, since the answer may have been cut off inside
// them. A piece parses only what is unfinished, and a code block that is still open takes its
// new lines without the lines before them being parsed again. A link or footnote definition
// can change blocks above it, so an answer that has one is rendered whole every time.
import type { Code, Root } from "mdast";
import { AnswerCache } from "./answerCache";
import { closeUnfinished, escapeLongListNumbers, repairMarkdown } from "./repairMarkdown";
import { markdownTree, renderBlocks, renderCode } from "./renderMarkdown";

// Closes a parse of an open code block's lines: a code line that no fence can be.
const SENTINEL = "x";
const FENCE_LINE = /^ {0,3}(`{3,}|~{3,})/;

// An open fenced code block: its opening line, and its value for the lines up to `consumed`.
interface OpenCode {
  fence: string;
  lang: Code["lang"];
  meta: Code["meta"];
  value: string;
  lines: number;
  consumed: number;
}

/** Where line `line` (from 1) of `text` starts. */
function lineStart(text: string, line: number): number {
  let at = 0;
  for (let current = 1; current < line && at !== -1; current++) {
    at = text.indexOf("\n", at);
    if (at !== -1) at++;
  }
  return at === -1 ? text.length : at;
}

function hasDefinitions(tree: Root): boolean {
  const found = (nodes: readonly Root["children"][number][]): boolean =>
    nodes.some(
      (node) =>
        node.type === "definition" ||
        node.type === "footnoteDefinition" ||
        ("children" in node && found(node.children as never)),
    );
  return found(tree.children);
}

export class GrowingAnswer {
  // Where the answer's finished blocks end, and their HTML.
  private finishedLength = 0;
  private finished: string[] = [];
  // The answer's start that the state below was built from: a piece must continue it.
  private keptSource = "";
  private code: OpenCode | null = null;
  private whole = false;
  private lastContent: string | null = null;

  constructor(private readonly cache: AnswerCache) {}

  /** The HTML of each top-level block of the answer as it stands. */
  blocks(content: string): readonly string[] {
    const cached = this.cache.get(content);
    if (cached) return cached;
    const blocks = this.render(content);
    this.cache.replace(this.lastContent, content, blocks);
    this.lastContent = content;
    return blocks;
  }

  private render(content: string): string[] {
    if (!content.startsWith(this.keptSource)) this.restart();
    const blocks = this.renderUnfinished(content);
    this.keptSource = content.slice(0, this.code ? this.code.consumed : this.finishedLength);
    return blocks;
  }

  private renderUnfinished(content: string): string[] {
    if (this.whole) return renderBlocks(markdownTree(repairMarkdown(content))).map((b) => b.html);
    if (this.code) {
      const html = this.growCode(content);
      if (html !== null) return [...this.finished, html];
      this.code = null;
    }
    return this.renderTail(content);
  }

  private restart(): void {
    this.finishedLength = 0;
    this.finished = [];
    this.code = null;
    this.whole = false;
  }

  private renderTail(content: string): string[] {
    const start = this.finishedLength;
    const tail = content.slice(start);
    const tree = markdownTree(escapeLongListNumbers(tail));
    if (hasDefinitions(tree)) {
      this.restart();
      this.whole = true;
      return this.renderUnfinished(content);
    }
    const blocks = renderBlocks(tree);
    const last = tree.children.at(-1);
    if (last?.type === "code" && blocks.length > 0) {
      const line = blocks.at(-1)!.line;
      const blockStart = lineStart(tail, line);
      const fenceEnd = tail.indexOf("\n", blockStart);
      const fence = tail.slice(blockStart, fenceEnd);
      if (fenceEnd !== -1 && FENCE_LINE.test(fence)) {
        const consumed = start + fenceEnd + 1;
        this.code = { fence, lang: last.lang, meta: last.meta, value: "", lines: 0, consumed };
        const html = this.growCode(content);
        if (html !== null) {
          this.finish(blocks.slice(0, -1), start + blockStart);
          return [...this.finished, html];
        }
        this.code = null;
      }
    }
    if (blocks.length > 2) {
      const cut = blocks.at(-2)!.line;
      this.finish(blocks.slice(0, -2), start + lineStart(tail, cut));
    }
    const rest = closeUnfinished(escapeLongListNumbers(content.slice(this.finishedLength)));
    return [...this.finished, ...renderBlocks(markdownTree(rest)).map((block) => block.html)];
  }

  private finish(blocks: readonly { html: string }[], end: number): void {
    for (const block of blocks) this.finished.push(block.html);
    this.finishedLength = end;
  }

  // The open code block's HTML with the lines that arrived since the last piece, parsed alone
  // after its opening line; null once the code block has closed.
  private growCode(content: string): string | null {
    const code = this.code!;
    const chunk = content.slice(code.consumed);
    const ended = chunk === "" || chunk.endsWith("\n");
    const probe = markdownTree(`${code.fence}\n${chunk}${ended ? "" : "\n"}${SENTINEL}`);
    const node = probe.children[0];
    if (probe.children.length !== 1 || node?.type !== "code") return null;
    const value = node.value === SENTINEL ? "" : node.value.slice(0, -SENTINEL.length - 1);
    const whole = chunk === "" ? code.value : code.lines > 0 ? `${code.value}\n${value}` : value;
    const html = renderCode({ type: "code", lang: code.lang, meta: code.meta, value: whole });
    // Lines that have ended are kept, so that the next piece parses only what follows them.
    const complete = chunk.lastIndexOf("\n") + 1;
    if (complete > 0) {
      const count = chunk.slice(0, complete).split("\n").length - 1;
      const lines = value.split("\n").slice(0, count).join("\n");
      code.value = code.lines > 0 ? `${code.value}\n${lines}` : lines;
      code.lines += count;
      code.consumed += complete;
    }
    return html;
  }
}

/** An answer's HTML as a whole, as the thread view shows it. */
export function renderAssistantMessage(content: string): string {
  return new GrowingAnswer(new AnswerCache(0)).blocks(content).join("\n");
}
