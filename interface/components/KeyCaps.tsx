import type { KeyCombination } from "../lib/platform";

interface KeyCapsProps {
  keys: KeyCombination;
  className: string;
  /** Decorative caps are hidden from assistive technology; others read as their label. */
  decorative?: boolean;
}

/** A key combination drawn as one cap per key. */
export function KeyCaps({ keys, className, decorative = false }: KeyCapsProps) {
  return (
    <span
      class={className}
      role={decorative ? undefined : "img"}
      aria-label={decorative ? undefined : keys.label}
      aria-hidden={decorative ? true : undefined}
    >
      {keys.caps.map((cap) => (
        <kbd key={cap} aria-hidden="true">
          {cap}
        </kbd>
      ))}
    </span>
  );
}
