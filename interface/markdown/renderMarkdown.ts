// Assistant text to HTML: CommonMark with the GitHub extensions, raw HTML shown as text, and
// link targets kept only for a short list of schemes. The HTML holds no script and no
// markup the text wrote itself, so it can be put into the page as it is.
import { toHtml } from "hast-util-to-html";
import type { Nodes, Parents, RootContent } from "mdast";
import { fromMarkdown } from "mdast-util-from-markdown";
import { gfmFromMarkdown } from "mdast-util-gfm";
import { toHast } from "mdast-util-to-hast";
import { gfm } from "micromark-extension-gfm";
import { visit } from "unist-util-visit";
import { safeLinkTarget } from "./linkTargets";
import { repairMarkdown } from "./repairMarkdown";
import { taskListItem } from "./taskListItem";

// Blocks whose children are blocks: raw HTML there becomes a paragraph of its text.
const BLOCK_PARENTS = new Set(["root", "blockquote", "listItem", "footnoteDefinition"]);

function asText(value: string, parent: Parents): RootContent {
  const text = { type: "text" as const, value };
  return BLOCK_PARENTS.has(parent.type) ? { type: "paragraph", children: [text] } : text;
}

export function renderMarkdown(markdown: string): string {
  const tree = fromMarkdown(markdown, {
    extensions: [gfm()],
    mdastExtensions: [gfmFromMarkdown()],
  });
  visit(tree, (node: Nodes, index, parent) => {
    if (node.type === "html" && parent && index !== undefined) {
      parent.children.splice(index, 1, asText(node.value, parent) as never);
    } else if (node.type === "link" || node.type === "image" || node.type === "definition") {
      node.url = safeLinkTarget(node.url);
    }
  });
  return toHtml(toHast(tree, { handlers: { listItem: taskListItem } }));
}

// Redraws of a thread render each message once: the cache keeps recent contents' HTML.
const CACHE_LIMIT = 500;
const rendered = new Map<string, string>();

/** An assistant message's content, repaired and rendered, from the cache when seen before. */
export function renderAssistantMessage(content: string): string {
  const cached = rendered.get(content);
  if (cached !== undefined) return cached;
  const html = renderMarkdown(repairMarkdown(content));
  if (rendered.size >= CACHE_LIMIT) rendered.delete(rendered.keys().next().value!);
  rendered.set(content, html);
  return html;
}
