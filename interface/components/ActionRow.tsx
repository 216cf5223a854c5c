import { useEffect, useRef } from "preact/hooks";

interface ActionRowProps {
  index: string;
  label: string;
  onActivate: () => void;
  primary?: boolean;
  /** Takes the keyboard focus when it is shown. */
  autoFocus?: boolean;
}

/** A numbered full-width row that does one thing: "01  sign in  —›". */
export function ActionRow({
  index,
  label,
  onActivate,
  primary = false,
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
      class={primary ? "te-row te-row-action te-row-primary" : "te-row te-row-action"}
      onClick={onActivate}
    >
      <span class="te-row-index">{index}</span>
      <span class="te-row-label">{label}</span>
      <span class="te-row-arrow" aria-hidden="true">
        —›
      </span>
    </button>
  );
}
