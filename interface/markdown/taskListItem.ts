// A task-list item as HTML, its check box named for a screen reader by the item's own text (not
// that of the lists inside it), since a box alone reads as "check box, checked" and no more.
import type { Element, ElementContent } from "hast";
import type { ListItem, Parents } from "mdast";
import { defaultHandlers, type State } from "mdast-util-to-hast";
import { toString } from "mdast-util-to-string";
import { EXIT, visit } from "unist-util-visit";

export function taskListItem(state: State, item: ListItem, parent: Parents | undefined): Element {
  const element = defaultHandlers.listItem(state, item, parent);
  if (typeof item.checked !== "boolean") return element;
  const first = item.children[0];
  const label = first?.type === "paragraph" ? toString(first).trim() : "";
  // The item's box comes first: the boxes of items inside it come after its own text.
  visit(element, (node: Element | ElementContent) => {
    if (node.type !== "element" || node.tagName !== "input") return undefined;
    // Drawn from the answer, never changed by a click.
    node.properties = { ...node.properties, ariaLabel: label || "task", ariaReadOnly: "true" };
    return EXIT;
  });
  return element;
}
