// What this build calls its platform and its keys: the Command key of the desktop shortcuts
// is the Super key here. The shortcuts are the build's own, which the host grabs.

export interface KeyCombination {
  /** The caps as drawn, in order. */
  readonly caps: readonly string[];
  /** The combination as a screen reader says it. */
  readonly label: string;
}

export const platformName = "linux";

const modifierCaps: Record<string, string> = {
  super: "super",
  shift: "⇧",
  control: "ctrl",
  alt: "alt",
};

// "super+shift+KeyJ": modifiers, then a key by its code in the W3C UI Events list.
function keyCombination(shortcut: string): KeyCombination {
  const modifiers = shortcut.split("+");
  const code = modifiers.pop() ?? "";
  const key = code.replace(/^(Key|Digit)/, "");
  const keyCap = key.length === 1 ? key : key.toLowerCase();
  return {
    caps: [...modifiers.map((modifier) => modifierCaps[modifier] ?? modifier), keyCap],
    label: [...modifiers, key.toLowerCase()].join(" "),
  };
}

export const toggleWindowKeys = keyCombination(__KESTUL_TOGGLE_SHORTCUT__);

export const captureScreenshotKeys = keyCombination(__KESTUL_CAPTURE_SHORTCUT__);
