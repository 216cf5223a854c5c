import { useEffect, useId, useLayoutEffect, useRef } from "preact/hooks";
import type { RunStatus } from "../../protocol/sidecarLines";
import { agentWorkingText } from "../agent/activityText";
import { isBusyStatus } from "../agent/runStatus";
import type { SlashCommand } from "../agent/types";
import { FileChip } from "../components/FileChip";
import { PinToggle } from "../components/PinToggle";
import type { DragDropEvent } from "../host/events";
import type { HostEventSource } from "../host/ports";
import { SlashMenu, slashMenuOptionId } from "./SlashMenu";
import { chipRows, submission } from "./inputBarRules";
import { useAttachedFiles } from "./useAttachedFiles";
import { useSlashMenu } from "./useSlashMenu";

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
  const field = useRef<HTMLInputElement>(null);
  const menuId = `slash-menu-${useId()}`;
  const workingId = `working-${useId()}`;
  const busy = isBusyStatus(status);

  const focusField = (): void => field.current?.focus();
  const slashMenu = useSlashMenu(availableCommands, onSlashMenuHeightChange, focusField);
  const attached = useAttachedFiles({
    seedFiles,
    onSeedConsumed,
    dragDrop,
    onFileCountChange,
    focusField,
  });
  const files = attached.files;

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

  const submit = (): void => {
    const sent = submission(slashMenu.text, files, status);
    if (!sent) return;
    onSubmit(sent.text, sent.files);
    slashMenu.clear();
    attached.clear();
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    if (event.isComposing || slashMenu.takeKey(event)) return;
    if (event.key === "Enter") submit();
  };

  return (
    <div
      class={attached.dragOver ? "input-bar drag-over" : "input-bar"}
      style={{ "--chip-rows": chipRows(files.length) }}
    >
      {slashMenu.menuOpen && (
        <SlashMenu
          id={menuId}
          commands={slashMenu.menu}
          highlightedIndex={slashMenu.highlighted}
          onSelect={slashMenu.choose}
          onHover={slashMenu.setHighlighted}
          below={menuBelow}
          onHeightChange={slashMenu.setMenuHeight}
        />
      )}
      <div class="input-row">
        <span class="icon" aria-hidden="true">
          &gt;
        </span>
        <input
          ref={field}
          type="text"
          value={slashMenu.text}
          placeholder={placeholder ?? (busy ? "thinking…" : "ask anything")}
          aria-label={label}
          aria-busy={busy}
          aria-describedby={busy ? workingId : undefined}
          spellcheck={false}
          autocomplete="off"
          role="combobox"
          aria-autocomplete="list"
          aria-expanded={slashMenu.menuOpen}
          aria-controls={slashMenu.menuOpen ? menuId : undefined}
          aria-activedescendant={
            slashMenu.menuOpen ? slashMenuOptionId(menuId, slashMenu.highlighted) : undefined
          }
          onInput={(event) => slashMenu.edit(event.currentTarget.value)}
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
            <FileChip
              key={`${index}:${path}`}
              path={path}
              onRemove={() => attached.remove(index)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
