import { describe, expect, it } from "vitest";
import { unchangedBlocks } from "../../../../interface/screens/thread/answerBlocks";

describe("unchangedBlocks", () => {
  it.each<[string, string[], string[], number]>([
    ["a first piece", [], ["<p>a</p>"], 0],
    ["the last block grown", ["<h1>a</h1>", "<p>b</p>"], ["<h1>a</h1>", "<p>b c</p>"], 1],
    [
      "a block finished, a new one begun",
      ["<p>a</p>", "<p>b</p>"],
      ["<p>a</p>", "<p>b</p>", "<p>c</p>"],
      2,
    ],
    ["nothing new", ["<p>a</p>"], ["<p>a</p>"], 1],
    ["a text that starts over", ["<p>a</p>", "<p>b</p>"], ["<p>z</p>"], 0],
    [
      "a block that turned out to continue the one before",
      ["<ol>1</ol>", "<p>2</p>"],
      ["<ol>1 2</ol>"],
      0,
    ],
  ])("keeps the blocks before the first change: %s", (_name, shown, blocks, kept) => {
    expect(unchangedBlocks(shown, blocks)).toBe(kept);
  });
});
