// The slash menu's rules: which of the agent's commands it lists for the text typed, in what
// order, how its keys move and choose, and what choosing does to the text.

import type { SlashCommand } from "../agent/types";

// Created once: a collator is costly, and the menu is filtered on every key.
const userCollator = new Intl.Collator();

/** The text asks for a command: it starts with "/" and no word follows yet. */
export function isSlashMode(text: string): boolean {
  return text.startsWith("/") && !/\s/.test(text);
}

/** What is typed after the "/", in lower case; empty outside slash mode. */
export function slashQuery(text: string): string {
  return isSlashMode(text) ? text.slice(1).toLowerCase() : "";
}

/**
 * The commands the menu lists for `text`: those whose name or description contains the query,
 * the ones whose name starts with it first, each group by name in the user's collation.
 */
export function menuCommands(
  text: string,
  commands: readonly SlashCommand[],
  collator: Intl.Collator = userCollator,
): SlashCommand[] {
  if (!isSlashMode(text)) return [];
  const query = slashQuery(text);
  const startsWithQuery = (command: SlashCommand) => command.name.toLowerCase().startsWith(query);
  return commands
    .filter(
      (command) =>
        command.name.toLowerCase().includes(query) ||
        (command.description ?? "").toLowerCase().includes(query),
    )
    .sort(
      (a, b) =>
        Number(startsWithQuery(b)) - Number(startsWithQuery(a)) || collator.compare(a.name, b.name),
    );
}

/** The text after choosing `command`: a space follows when it takes arguments, ending slash mode. */
export function chosenCommandText(command: SlashCommand): string {
  return command.argumentHint ? `/${command.name} ` : `/${command.name}`;
}

/** The highlight after the text changed: back to the top whenever the query changed. */
export function highlightAfterEdit(before: string, after: string, highlighted: number): number {
  return slashQuery(before) === slashQuery(after) ? highlighted : 0;
}

/** What a key does while the menu is open; every one of these keys' own action is suppressed. */
export type MenuKeyEffect =
  | { kind: "highlight"; index: number }
  | { kind: "choose"; command: SlashCommand }
  /** Erase the whole text; the key goes no further. */
  | { kind: "clear" }
  /** A menu key with nothing to do, such as Enter with the highlight beyond the list. */
  | { kind: "none" };

/** The effect of `key` on the open menu listing `list`; null for keys that edit the text. */
export function menuKeyEffect(
  key: string,
  highlighted: number,
  list: readonly SlashCommand[],
): MenuKeyEffect | null {
  switch (key) {
    case "ArrowDown":
      return { kind: "highlight", index: Math.max(0, Math.min(highlighted + 1, list.length - 1)) };
    case "ArrowUp":
      return { kind: "highlight", index: Math.max(highlighted - 1, 0) };
    case "Enter":
    case "Tab": {
      const command = list[highlighted];
      return command ? { kind: "choose", command } : { kind: "none" };
    }
    case "Escape":
      return { kind: "clear" };
    default:
      return null;
  }
}
