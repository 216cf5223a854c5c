import { describe, expect, it } from "vitest";
import { captureScreenshotKeys, toggleWindowKeys } from "../../../interface/lib/platform";

// The test runner's build settings name the shortcuts "super+shift+Space" and "super+shift+KeyJ".
describe("the build's shortcuts as the page draws them", () => {
  it.each([
    ["toggle", toggleWindowKeys, ["super", "⇧", "space"], "super shift space"],
    ["capture", captureScreenshotKeys, ["super", "⇧", "J"], "super shift j"],
  ])("%s: caps and the spoken label", (_, keys, caps, label) => {
    expect(keys).toEqual({ caps, label });
  });
});
