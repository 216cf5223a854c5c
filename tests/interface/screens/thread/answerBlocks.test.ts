import { describe, expect, it } from "vitest";
import { grownText, unchangedBlocks } from "../../../../interface/screens/thread/answerBlocks";
import { renderAssistantMessage } from "../../../../interface/markdown/growingAnswer";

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

describe("grownText", () => {
  it.each<[string, string, string, { text: string; depth: number; dropped?: number } | null]>([
    [
      "an open code block's new line",
      '<pre><code class="language-js">let a = 1;\n</code></pre>',
      '<pre><code class="language-js">let a = 1;\nlet b = a &#x3C; 2;\n</code></pre>',
      { text: "let b = a &#x3C; 2;\n", depth: 1 },
    ],
    [
      "an open code block's line still open, continued",
      '<pre><code class="language-js">let a = 1;\nlet b\n</code></pre>',
      '<pre><code class="language-js">let a = 1;\nlet b = 2;\n</code></pre>',
      { text: " = 2;\n", depth: 1, dropped: 1 },
    ],
    ["a paragraph's new words", "<p>some</p>", "<p>some more</p>", { text: " more", depth: 0 }],
    [
      "words inside emphasis still open",
      "<p>a <em>b</em></p>",
      "<p>a <em>b c</em></p>",
      { text: " c", depth: 1 },
    ],
    ["markup after the emphasis", "<p>a <em>b</em></p>", "<p>a <em>b</em> c</p>", null],
    ["a second emphasis", "<p><em>a</em></p>", "<p><em>a</em><em>b</em></p>", null],
    ["a new list item", "<ul>\n<li>a</li>\n</ul>", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>", null],
    ["a list item's new words", "<ul>\n<li>a</li>\n</ul>", "<ul>\n<li>ab</li>\n</ul>", null],
    ["a paragraph become a heading", "<p>a</p>", "<h2>a b</h2>", null],
    ["text changed before the end", "<p>ab</p>", "<p>ac d</p>", null],
    ["nothing new", "<p>a</p>", "<p>a</p>", null],
  ])("%s", (_name, shown, grown, growth) => {
    expect(grownText(shown, grown)).toEqual(growth && { dropped: 0, ...growth });
  });

  it("takes a code block's lines as the renderer grows it, to the whole render", () => {
    // Pieces of 7 characters, which end inside lines, and inside "&&".
    const code = Array.from({ length: 40 }, (_, i) => `if (a < ${i} && b) return "${i}";\n`);
    const answer = `\`\`\`ts\n${code.join("")}`;
    let shown = renderAssistantMessage("```ts\n");
    let text = shown;
    for (let end = 13; end <= answer.length; end += 7) {
      const grown = renderAssistantMessage(answer.slice(0, end));
      const growth = grownText(shown, grown);
      expect(growth?.depth).toBe(1);
      const open = text.length - "</code></pre>".length - growth!.dropped;
      text = `${text.slice(0, open)}${growth!.text}</code></pre>`;
      shown = grown;
    }
    expect(text).toBe(shown);
  });
});
