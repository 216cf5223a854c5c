interface PinToggleProps {
  pinned: boolean;
  onToggle: () => void;
}

/** The switch that keeps the window up when another program takes the focus. */
export function PinToggle({ pinned, onToggle }: PinToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={pinned}
      class={pinned ? "pin-toggle on" : "pin-toggle"}
      title={pinned ? "unpin" : "pin window"}
      // The text field keeps the focus while the window is pinned or unpinned.
      onMouseDown={(event) => event.preventDefault()}
      onClick={onToggle}
    >
      <span class="pin-toggle-label">pin</span>
      <span class="pin-toggle-track">
        <span class="pin-toggle-knob" />
      </span>
    </button>
  );
}
