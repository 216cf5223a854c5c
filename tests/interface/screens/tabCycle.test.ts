import { describe, expect, it } from "vitest";
import { wrappedTabTarget } from "../../../interface/screens/tabCycle";

const controls = ["field", "pin", "settings", "row"];

describe("Tab going round the page's controls", () => {
  it.each([
    ["Tab from the last control goes to the first", "row", false, "field"],
    ["Shift+Tab from the first goes to the last", "field", true, "row"],
    ["Shift+Tab from no control goes to the last", "body", true, "row"],
    ["Tab in the middle keeps the page's order", "pin", false, null],
    ["Shift+Tab in the middle keeps the page's order", "settings", true, null],
    ["Tab from no control keeps the page's order", "body", false, null],
  ])("%s", (_name, focused, backwards, expected) => {
    expect(wrappedTabTarget(controls, focused, backwards)).toBe(expected);
  });

  it.each([
    ["a single control keeps Tab", ["field"], "field", false, "field"],
    ["a single control keeps Shift+Tab", ["field"], "field", true, "field"],
    ["no control leaves Tab alone", [], "body", false, null],
  ])("%s", (_name, list, focused, backwards, expected) => {
    expect(wrappedTabTarget(list, focused, backwards)).toBe(expected);
  });
});
