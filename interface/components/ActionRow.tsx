import { useEffect, useRef } from "preact/hooks";

interface ActionRowProps {
  label: string;
  onActivate: () => void;
  /** Numbers the row ("01  sign in  —›"); a row without one is the settings' plain kind. */
  index?: string;
  /** A numbered row drawn as the one to choose. */
  primary?: boolean;
  /** A plain row that destroys something. */
  danger?: boolean;
  disabled?: boolean;
  /** Takes the keyboard focus when it is shown. */
  autoFocus?: boolean;
}

function rowClass(numbered: boolean, primary: boolean, danger: boolean): string {
  if (numbered) return primary ? "te-row te-row-action te-row-primary" : "te-row te-row-action";
  return danger ? "settings-action-row danger" : "settings-action-row";
}

/** A full-width row that does one thing. */
export function ActionRow({
  label,
  onActivate,
  index,
  primary = false,
  danger = false,
  disabled = false,
  autoFocus = false,
}: ActionRowProps) {
  const row = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (autoFocus) row.current?.focus();
  }, [autoFocus]);
  return (
    <button
      ref={row}
      type="button"
      class={rowClass(index !== undefined, primary, danger)}
      disabled={disabled}
      onClick={onActivate}
    >
      {index !== undefined && (
        <span class="te-row-index" aria-hidden="true">
          {index}
        </span>
      )}
      <span class="te-row-label">{label}</span>
      <span class="te-row-arrow" aria-hidden="true">
        —›
      </span>
    </button>
  );
}
