// Assistant text to HTML: CommonMark with the GitHub extensions, raw HTML shown as text, and
// link targets kept only for a short list of schemes. The HTML holds no script and no
// markup the text wrote itself, so it can be put into the page as it is.
import type { Root as HtmlRoot } from "hast";
import { toHtml } from "hast-util-to-html";
import type { Code, Nodes, Parents, Root, RootContent } from "mdast";
import { fromMarkdown } from "mdast-util-from-markdown";
import { gfmFromMarkdown } from "mdast-util-gfm";
import { toHast } from "mdast-util-to-hast";
import { gfm } from "micromark-extension-gfm";
import { visit } from "unist-util-visit";
import { safeLinkTarget } from "./linkTargets";
import { taskListItem } from "./taskListItem";

// Blocks whose children are blocks: raw HTML there becomes a paragraph of its text.
const BLOCK_PARENTS = new Set(["root", "blockquote", "listItem", "footnoteDefinition"]);

function asText(node: Nodes & { value: string }, parent: Parents): RootContent {
  const text = { type: "text" as const, value: node.value };
  return BLOCK_PARENTS.has(parent.type)
    ? { type: "paragraph", children: [text], position: node.position }
    : text;
}

// Built once: a streamed answer is parsed in many small pieces.
const PARSE_OPTIONS = { extensions: [gfm()], mdastExtensions: [gfmFromMarkdown()] };

/** The text's syntax tree, with raw HTML turned into text and only kept link targets. */
export function markdownTree(markdown: string): Root {
  const tree = fromMarkdown(markdown, PARSE_OPTIONS);
  visit(tree, (node: Nodes, index, parent) => {
    if (node.type === "html" && parent && index !== undefined) {
      parent.children.splice(index, 1, asText(node, parent) as never);
    } else if (node.type === "link" || node.type === "image" || node.type === "definition") {
      node.url = safeLinkTarget(node.url);
    }
  });
  return tree;
}

// Task-list items name their check boxes for a screen reader.
const HAST_OPTIONS = { handlers: { listItem: taskListItem } };

export function renderMarkdown(markdown: string): string {
  return toHtml(toHast(markdownTree(markdown), HAST_OPTIONS));
}

/** A top-level block of a text: the line it starts on (from 1) and its HTML, one element. */
export interface RenderedBlock {
  line: number;
  html: string;
}

/** The tree's top-level blocks as HTML, in order; the footnotes, which belong to no line of
 * their own, come last, on the line after the text's end. */
export function renderBlocks(tree: Root): RenderedBlock[] {
  const end = (tree.position?.end.line ?? 0) + 1;
  return (toHast(tree, HAST_OPTIONS) as HtmlRoot).children.flatMap((node) =>
    node.type === "element" ? [{ line: node.position?.start.line ?? end, html: toHtml(node) }] : [],
  );
}

/** A code block as HTML, the same as it renders in a tree. */
export function renderCode(code: Code): string {
  return toHtml(toHast(code));
}
