// The prompt's text with the slash menu it opens: the commands listed for it, the highlighted
// one, the keys the open menu takes, and the menu's height, which the screen sizes the window by.

import { useEffect, useMemo, useState } from "preact/hooks";
import type { SlashCommand } from "../agent/types";
import {
  chosenCommandText,
  highlightAfterEdit,
  menuCommands,
  menuKeyEffect,
} from "./slashMenuRules";

export interface SlashMenuState {
  text: string;
  /** The commands listed; the menu is open while there are any. */
  menu: SlashCommand[];
  menuOpen: boolean;
  highlighted: number;
  setHighlighted(index: number): void;
  setMenuHeight(height: number): void;
  edit(next: string): void;
  /** Empties the text once it is sent. */
  clear(): void;
  choose(command: SlashCommand): void;
  /** Acts on a key the open menu takes; false when the key is left to the field. */
  takeKey(event: KeyboardEvent): boolean;
}

export function useSlashMenu(
  availableCommands: readonly SlashCommand[],
  onSlashMenuHeightChange: ((height: number) => void) | undefined,
  focusField: () => void,
): SlashMenuState {
  const [text, setText] = useState("");
  const [highlighted, setHighlighted] = useState(0);
  const [menuHeight, setMenuHeight] = useState(0);
  const menu = useMemo(() => menuCommands(text, availableCommands), [text, availableCommands]);
  const menuOpen = menu.length > 0;

  useEffect(() => {
    onSlashMenuHeightChange?.(menuOpen ? menuHeight : 0);
  }, [menuOpen, menuHeight]);

  const edit = (next: string): void => {
    setHighlighted((index) => highlightAfterEdit(text, next, index));
    setText(next);
  };

  const choose = (command: SlashCommand): void => {
    edit(chosenCommandText(command));
    focusField();
  };

  const takeKey = (event: KeyboardEvent): boolean => {
    const effect = menuOpen ? menuKeyEffect(event.key, highlighted, menu) : null;
    if (!effect) return false;
    event.preventDefault();
    switch (effect.kind) {
      case "highlight":
        setHighlighted(effect.index);
        break;
      case "choose":
        choose(effect.command);
        break;
      case "clear":
        // The menu takes this Escape: the screen stays and the window too.
        event.stopPropagation();
        edit("");
        break;
      case "none":
        break;
    }
    return true;
  };

  return {
    text,
    menu,
    menuOpen,
    highlighted,
    setHighlighted,
    setMenuHeight,
    edit,
    clear: () => setText(""),
    choose,
    takeKey,
  };
}
