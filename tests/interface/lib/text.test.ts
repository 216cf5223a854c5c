import { describe, expect, it } from "vitest";
import { counted, cutText } from "../../../interface/lib/text";

describe("cutText", () => {
  const grin = "😀"; // two UTF-16 units
  it.each([
    ["shorter than the limit", "abc", 5, "abc"],
    ["exactly the limit", "abcde", 5, "abcde"],
    ["plain text", "abcdef", 3, "abc"],
    ["a pair across the limit is dropped whole", `ab${grin}c`, 3, "ab"],
    ["a pair ending at the limit is kept", `ab${grin}c`, 4, `ab${grin}`],
    ["a pair at the start, limit 1", `${grin}x`, 1, ""],
    ["pairs back to back", grin.repeat(3), 5, grin.repeat(2)],
    ["a lone high half already in the text stays", "ab\ud83dcd", 3, "ab\ud83d"],
    ["limit 0", "abc", 0, ""],
  ])("%s", (_name, text, limit, expected) => {
    const cut = cutText(text, limit);
    expect(cut).toBe(expected);
    expect(cut.length).toBeLessThanOrEqual(limit);
  });
});

describe("counted", () => {
  it.each([
    [0, "thread", "0 threads"],
    [1, "thread", "1 thread"],
    [2, "other session", "2 other sessions"],
  ])("%i %s", (count, noun, expected) => {
    expect(counted(count, noun)).toBe(expected);
  });
});
