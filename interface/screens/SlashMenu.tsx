import { useEffect, useRef } from "preact/hooks";
import type { SlashCommand } from "../session/types";

interface SlashMenuProps {
  id: string;
  commands: readonly SlashCommand[];
  highlightedIndex: number;
  onSelect: (command: SlashCommand) => void;
  onHover: (index: number) => void;
  /** Hangs below the input bar instead of above it. */
  below?: boolean;
}

export const slashMenuOptionId = (menuId: string, index: number): string => `${menuId}-${index}`;

/** The agent's commands that match what follows the "/", driven from the input bar's keys. */
export function SlashMenu({
  id,
  commands,
  highlightedIndex,
  onSelect,
  onHover,
  below = false,
}: SlashMenuProps) {
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current?.children[highlightedIndex]?.scrollIntoView({ block: "nearest" });
  }, [highlightedIndex, commands]);
  if (commands.length === 0) return null;
  return (
    <div ref={list} id={id} class={below ? "slash-menu below" : "slash-menu"} role="listbox">
      {commands.map((command, index) => (
        <div
          key={command.name}
          id={slashMenuOptionId(id, index)}
          role="option"
          aria-selected={index === highlightedIndex}
          class={index === highlightedIndex ? "slash-menu-item highlighted" : "slash-menu-item"}
          // Chosen on the press, so the text field never loses the focus.
          onMouseDown={(event) => {
            event.preventDefault();
            onSelect(command);
          }}
          onMouseEnter={() => onHover(index)}
        >
          <span class="slash-menu-name">/{command.name}</span>
          <span class="slash-menu-description">{command.description ?? ""}</span>
          {command.argumentHint && <span class="slash-menu-hint">{command.argumentHint}</span>}
        </div>
      ))}
    </div>
  );
}
