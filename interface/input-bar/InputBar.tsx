import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { RunStatus } from "../../protocol/sidecarLines";
import { agentWorkingText } from "../agent/activityText";
import { isBusyStatus } from "../agent/runStatus";
import type { SlashCommand } from "../agent/types";
import { FileChip } from "../components/FileChip";
import { PinToggle } from "../components/PinToggle";
import type { DragDropEvent } from "../host/events";
import type { HostEventSource } from "../host/ports";
import { SlashMenu, slashMenuOptionId } from "./SlashMenu";
import { attachPaths, chipRows, submission } from "./inputBarRules";
import {
  chosenCommandText,
  highlightAfterEdit,
  menuCommands,
  menuKeyEffect,
} from "./slashMenuRules";

export interface InputBarProps {
  status: RunStatus;
  pinned: boolean;
  /** "thinking…" while busy, else "ask anything", when not given. */
  placeholder?: string;
  /** The field's name for a screen reader, whatever the placeholder says meanwhile. */
  label?: string;
  /** The field takes the focus again each time this changes. */
  focusRequest?: number;
  /** Leaves out the pin toggle and the avatar button. */
  hideIdleActions?: boolean;
  availableCommands: readonly SlashCommand[];
  onSubmit: (text: string, paths: string[]) => void;
  onAbort: () => void;
  onTogglePin?: () => void;
  onAvatarClick?: () => void;
  onFileCountChange?: (count: number) => void;
  /** Called with the open slash menu's height, 0 while it is closed, when shown and on every change. */
  onSlashMenuHeightChange?: (height: number) => void;
  seedFiles?: readonly string[];
  onSeedConsumed?: () => void;
  /** The slash menu hangs below the bar: where the bar is the window's top edge. */
  menuBelow?: boolean;
  /** Files dragged over the window; a drop anywhere on it attaches them here. */
  dragDrop?: HostEventSource<DragDropEvent>;
}

/** The prompt field with its slash menu, the attached files and the actions at its right end. */
export function InputBar({
  status,
  pinned,
  placeholder,
  label = "ask anything",
  focusRequest,
  hideIdleActions = false,
  availableCommands,
  onSubmit,
  onAbort,
  onTogglePin,
  onAvatarClick,
  onFileCountChange,
  onSlashMenuHeightChange,
  seedFiles,
  onSeedConsumed,
  menuBelow = false,
  dragDrop,
}: InputBarProps) {
  const [text, setText] = useState("");
  const [files, setFiles] = useState<string[]>([]);
  const [dragOver, setDragOver] = useState(false);
  const [highlighted, setHighlighted] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const menuId = `slash-menu-${useId()}`;
  const workingId = `working-${useId()}`;
  const busy = isBusyStatus(status);
  const menu = useMemo(() => menuCommands(text, availableCommands), [text, availableCommands]);
  const menuOpen = menu.length > 0;

  const focusField = (): void => field.current?.focus();

  // Focused when shown, and again whenever the window comes back. Focused before the bar's first
  // frame, which then already holds the caret: a focus after it costs the screen another frame.
  useLayoutEffect(() => {
    focusField();
    window.addEventListener("focus", focusField);
    return () => window.removeEventListener("focus", focusField);
  }, []);

  useEffect(() => {
    if (focusRequest !== undefined) focusField();
  }, [focusRequest]);

  useEffect(() => {
    onFileCountChange?.(files.length);
  }, [files.length]);

  const [menuHeight, setMenuHeight] = useState(0);
  useEffect(() => {
    onSlashMenuHeightChange?.(menuOpen ? menuHeight : 0);
  }, [menuOpen, menuHeight]);

  useEffect(() => {
    if (!seedFiles || seedFiles.length === 0) return;
    setFiles((attached) => attachPaths(attached, seedFiles));
    focusField();
    onSeedConsumed?.();
  }, [seedFiles]);

  useEffect(() => {
    if (!dragDrop) return;
    let gone = false;
    let stop: (() => void) | null = null;
    const follow = (event: DragDropEvent): void => {
      setDragOver(event.type === "enter" || event.type === "over");
      if (event.type !== "drop") return;
      setFiles((attached) => attachPaths(attached, event.paths ?? []));
      focusField();
    };
    // The host may confirm the listener after the bar has gone.
    Promise.resolve(dragDrop(follow)).then(
      (unlisten) => (gone ? unlisten() : (stop = unlisten)),
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [dragDrop]);

  const edit = (next: string): void => {
    setHighlighted((index) => highlightAfterEdit(text, next, index));
    setText(next);
  };

  const choose = (command: SlashCommand): void => {
    edit(chosenCommandText(command));
    focusField();
  };

  const submit = (): void => {
    const sent = submission(text, files, status);
    if (!sent) return;
    onSubmit(sent.text, sent.files);
    setText("");
    setFiles([]);
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    if (event.isComposing) return;
    const effect = menuOpen ? menuKeyEffect(event.key, highlighted, menu) : null;
    if (!effect) {
      if (event.key === "Enter") submit();
      return;
    }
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
  };

  const removeFile = (position: number): void => {
    setFiles((attached) => attached.filter((_, index) => index !== position));
    focusField();
  };

  return (
    <div
      class={dragOver ? "input-bar drag-over" : "input-bar"}
      style={{ "--chip-rows": chipRows(files.length) }}
    >
      {menuOpen && (
        <SlashMenu
          id={menuId}
          commands={menu}
          highlightedIndex={highlighted}
          onSelect={choose}
          onHover={setHighlighted}
          below={menuBelow}
          onHeightChange={setMenuHeight}
        />
      )}
      <div class="input-row">
        <span class="icon" aria-hidden="true">
          &gt;
        </span>
        <input
          ref={field}
          type="text"
          value={text}
          placeholder={placeholder ?? (busy ? "thinking…" : "ask anything")}
          aria-label={label}
          aria-busy={busy}
          aria-describedby={busy ? workingId : undefined}
          spellcheck={false}
          autocomplete="off"
          role="combobox"
          aria-autocomplete="list"
          aria-expanded={menuOpen}
          aria-controls={menuOpen ? menuId : undefined}
          aria-activedescendant={menuOpen ? slashMenuOptionId(menuId, highlighted) : undefined}
          onInput={(event) => edit(event.currentTarget.value)}
          onKeyDown={onKeyDown}
        />
        {busy && (
          <span id={workingId} hidden>
            {agentWorkingText}
          </span>
        )}
        {busy ? (
          <button type="button" class="stop-button" title="stop — esc" onClick={onAbort}>
            <span class="stop-glyph" aria-hidden="true" />
            <span class="stop-label">stop</span>
          </button>
        ) : (
          !hideIdleActions && (
            <>
              <PinToggle pinned={pinned} onToggle={() => onTogglePin?.()} />
              <button
                type="button"
                class="profile-avatar"
                aria-label="settings"
                onClick={() => onAvatarClick?.()}
              >
                @
              </button>
            </>
          )
        )}
      </div>
      {files.length > 0 && (
        <div class="file-chips">
          {files.map((path, index) => (
            <FileChip key={`${index}:${path}`} path={path} onRemove={() => removeFile(index)} />
          ))}
        </div>
      )}
    </div>
  );
}
