import { describe, expect, it } from "vitest";
import { relativeTime } from "../../../interface/lib/relativeTime";

const second = 1000;
const minute = 60 * second;
const hour = 60 * minute;
const day = 24 * hour;
// A local noon, so that whole days before it stay on the calendar day expected.
const now = new Date(2025, 2, 20, 12, 0, 0).getTime();

describe("relativeTime", () => {
  it.each([
    ["nothing", 0, "just now"],
    ["5 minutes in the future", -5 * minute, "just now"],
    ["59.999 seconds", 60 * second - 1, "just now"],
    ["60 seconds", 60 * second, "1m ago"],
    ["59 minutes 59 seconds", hour - second, "59m ago"],
    ["one hour", hour, "1h ago"],
    ["23 hours 59 minutes", day - minute, "23h ago"],
    ["24 hours", day, "yesterday"],
    ["47 hours", 47 * hour, "yesterday"],
    ["48 hours", 2 * day, "2d ago"],
    ["6 days 23 hours", 7 * day - hour, "6d ago"],
    ["7 days", 7 * day, "Mar 13"],
    ["a month and a half", 45 * day, "Feb 3"],
  ])("an age of %s reads %s", (_name, age, expected) => {
    expect(relativeTime(now - age, now)).toBe(expected);
  });

  it.each([
    [new Date(2024, 0, 5, 9, 30), "Jan 5"],
    [new Date(2024, 11, 31, 23, 59), "Dec 31"],
    [new Date(2023, 8, 1, 0, 0), "Sep 1"],
  ])("an old date %s reads %s, without a year or a leading zero", (date, expected) => {
    expect(relativeTime(date.getTime(), now)).toBe(expected);
  });
});
