import { useEffect, useRef } from "preact/hooks";
import type { SlashCommand } from "../agent/types";

interface SlashMenuProps {
  id: string;
  commands: readonly SlashCommand[];
  highlightedIndex: number;
  onSelect: (command: SlashCommand) => void;
  onHover: (index: number) => void;
  /** Hangs below the input bar instead of above it. */
  below?: boolean;
  /** Called with the menu's drawn height whenever it changes, and with 0 when it goes. */
  onHeightChange?: (height: number) => void;
}

// Brings the entry into the menu's view by the least movement. Only the menu scrolls: the
// window's own content must stay put, also while the window has not yet grown to the menu.
function scrollWithin(menu: HTMLElement, entry: HTMLElement): void {
  const top = entry.offsetTop;
  const bottom = top + entry.offsetHeight;
  if (top < menu.scrollTop) menu.scrollTop = top;
  else if (bottom > menu.scrollTop + menu.clientHeight) menu.scrollTop = bottom - menu.clientHeight;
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
  onHeightChange,
}: SlashMenuProps) {
  const list = useRef<HTMLDivElement>(null);
  // Where the pointer last was. An entry is highlighted when the pointer moves over it, not
  // when the menu, or the window growing for it, comes up under a pointer at rest: the engine
  // reports that as the pointer entering and moving over the entry too.
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const pointerMoved = (event: MouseEvent): boolean => {
    const last = pointer.current;
    pointer.current = { x: event.screenX, y: event.screenY };
    return last !== null && (last.x !== event.screenX || last.y !== event.screenY);
  };
  useEffect(() => {
    const menu = list.current;
    const entry = menu?.children[highlightedIndex];
    if (menu && entry instanceof HTMLElement) scrollWithin(menu, entry);
  }, [highlightedIndex, commands]);

  // The list follows the text and the faces load late; either changes the height.
  useEffect(() => {
    const menu = list.current;
    if (!menu || !onHeightChange) return;
    const measure = (): void => onHeightChange(Math.ceil(menu.getBoundingClientRect().height));
    const observer = new ResizeObserver(measure);
    observer.observe(menu);
    return () => {
      observer.disconnect();
      onHeightChange(0);
    };
  }, [onHeightChange]);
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
          onMouseMove={(event) => {
            if (pointerMoved(event)) onHover(index);
          }}
        >
          <span class="slash-menu-name">/{command.name}</span>
          <span class="slash-menu-description">{command.description ?? ""}</span>
          {command.argumentHint && <span class="slash-menu-hint">{command.argumentHint}</span>}
        </div>
      ))}
    </div>
  );
}
