// What this build calls its platform and its keys: the Command key of the desktop shortcuts
// is the Super key here.

export interface KeyCombination {
  /** The caps as drawn, in order. */
  readonly caps: readonly string[];
  /** The combination as a screen reader says it. */
  readonly label: string;
}

export const platformName = "linux";

export const toggleWindowKeys: KeyCombination = {
  caps: ["super", "⇧", "space"],
  label: "super shift space",
};

export const captureScreenshotKeys: KeyCombination = {
  caps: ["super", "⇧", "J"],
  label: "super shift j",
};
