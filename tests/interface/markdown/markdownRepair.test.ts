import { describe, expect, it } from "vitest";
import { repairMarkdown } from "../../../interface/markdown/repairMarkdown";

describe("repairMarkdown", () => {
  it.each([
    ["empty stays empty", "", ""],
    ["nothing to mend", "plain **bold** and `code`", "plain **bold** and `code`"],
    // Numbers at line starts
    ["a year at a line start", "2024. was a year", "2024\\. was a year"],
    ["a year at the end of a line", "intro\n1999.", "intro\n1999\\."],
    ["one and two digits still start lists", "1. one\n12. twelve", "1. one\n12. twelve"],
    ["a number without a space after the stop", "123.45 units", "123.45 units"],
    // Links and brackets at the end
    ["an unfinished link target", "see [the docs](https://exa", "see [the docs]"],
    ["an empty unfinished target", "see [the docs](", "see [the docs]"],
    [
      "a finished link stays",
      "see [the docs](https://example.com)",
      "see [the docs](https://example.com)",
    ],
    ["an unclosed bracket at the end", "see [the do", "see the do"],
    ["only the first unclosed bracket goes", "a [b [c", "a b [c"],
    ["a bracket closed on a later line stays", "a [b\nc] d", "a [b\nc] d"],
    ["a bracket before a line break stays", "a [b\nc", "a [b\nc"],
    // Fences
    ["an open code block is closed", "```ts\nconst a = 1;", "```ts\nconst a = 1;\n```"],
    ["an open code block ending in a line break", "```\ncode\n", "```\ncode\n```"],
    // An indented fence opens no block; its backticks count as inline ones.
    ["indented fences do not count", "  ```\ntext", "  ```\ntext`"],
    // Inline marks
    ["an unpaired backtick is closed", "run `npm test", "run `npm test`"],
    ["backticks inside spans do not count", "`a` and `b` and `c", "`a` and `b` and `c`"],
    ["an unpaired ** is closed", "this is **important", "this is **important**"],
    ["** inside inline code still counts", "`**` then **x", "`**` then **x"],
    [
      "marks inside a code block are left alone",
      "```\n`**\n```\nafter **x",
      "```\n`**\n```\nafter **x**",
    ],
    [
      "each stretch is closed on its own, at its end",
      "a `b\n```\ncode\n```\nc **d",
      "a `b\n````\ncode\n```\nc **d**",
    ],
  ])("%s", (_name, input, expected) => {
    expect(repairMarkdown(input)).toBe(expected);
  });
});
