import { describe, expect, it, vi } from "vitest";
import { AnswerCache } from "../../../interface/markdown/answerCache";
import { GrowingAnswer, renderAssistantMessage } from "../../../interface/markdown/growingAnswer";
import { renderMarkdown } from "../../../interface/markdown/renderMarkdown";
import { repairMarkdown } from "../../../interface/markdown/repairMarkdown";

// Counts the characters parsed, to tell work on what is new from work on everything again.
const parsed = vi.hoisted(() => ({ characters: 0 }));
vi.mock("../../../interface/markdown/renderMarkdown", async (importOriginal) => {
  const original =
    await importOriginal<typeof import("../../../interface/markdown/renderMarkdown")>();
  return {
    ...original,
    markdownTree: (markdown: string) => {
      parsed.characters += markdown.length;
      return original.markdownTree(markdown);
    },
  };
});

// Answers with every kind of block, so that cutting them anywhere cuts inside a fence, a
// table, a list, a link, a quote, emphasis, a heading.
const answers: [string, string][] = [
  ["paragraphs", "one\n\ntwo **bold** and `code`\n\nthree"],
  ["a heading then a list", "# Plan\n\nFirst step.\n\n- one\n- two\n  - nested\n\nLast line"],
  ["an ordered list that goes on after a blank line", "1. first\n\n2. second\n\n3. third\n\ndone"],
  [
    "a table",
    "before\n\n| a | b |\n| --- | ---: |\n| 1 | **2** |\n| 3 | [x](https://x.org) |\n\nafter",
  ],
  [
    "code blocks",
    "text\n\n```ts\nconst a = 1;\n\n  indented();\n```\n\nmiddle\n\n~~~\nplain ``` inside\n~~~\n\n```\nopen to the end\nline two",
  ],
  ["an indented fence", "  ```js\n  let a = 1;\n    let b = 2;\n  ```\nafter"],
  [
    "links",
    "see [the docs](https://example.com/a_b) and <https://example.org> or www.x.org.\n\n[next](docs/b.md)",
  ],
  ["a quote with a lazy line", "> quoted\nlazy\n\n> again\n\nout"],
  ["a setext heading", "Title\n=====\n\nSub\n---\n\ntext"],
  ["raw HTML", '<div onclick="x">\nhi\n</div>\n\na <b>b</b> c\n\n<script>alert(1)</script>'],
  ["years", "2024. was a year\n\n1999. too\n\n1. a list"],
  ["a task list", "- [x] done\n- [ ] open\n\n---\n\nend"],
  ["reference links", "[a][ref] and [b][]\n\n[ref]: https://example.com\n[b]: /b\n\nmore [a][ref]"],
  ["footnotes", "text[^1] more\n\n[^1]: the note\n\nafter[^1]"],
];

const fresh = (content: string) => new GrowingAnswer(new AnswerCache()).blocks(content);

describe("GrowingAnswer", () => {
  it.each(answers)("shows %s cut anywhere as a render of the cut text does", (_name, answer) => {
    const growing = new GrowingAnswer(new AnswerCache());
    for (let end = 1; end <= answer.length; end++) {
      const cut = answer.slice(0, end);
      expect(growing.blocks(cut), JSON.stringify(cut)).toEqual(fresh(cut));
    }
  });

  it.each(answers)("renders %s whole as the renderer does the repaired text", (_name, answer) => {
    expect(fresh(answer).join("\n")).toBe(renderMarkdown(repairMarkdown(answer)));
  });

  it.each([
    ["inside a fence", "```py\nprint(1)\nprint(2", "```py\nprint(1)\nprint(2)\n```"],
    ["inside a link", "see [docs](https://exa", "see [docs](https://example.com) now"],
    ["inside a table", "| a | b |\n| - | - |\n| 1 |", "| a | b |\n| - | - |\n| 1 | 2 |"],
    ["inside a list", "- one\n- tw", "- one\n- two\n\n2. not a list"],
  ])("repairs the end when cut %s, and shows it whole once it is", (_name, cut, whole) => {
    const growing = new GrowingAnswer(new AnswerCache());
    expect(growing.blocks(cut)).toEqual(fresh(cut));
    expect(growing.blocks(whole).join("\n")).toBe(renderMarkdown(repairMarkdown(whole)));
  });

  it.each([
    ["an open code block", "intro\n\n```html\n", (i: number) => `line ${i} <tag> & "quote"\n`],
    [
      "paragraphs and lists",
      "# notes\n\n",
      (i: number) => (i % 3 ? `- item ${i}\n` : `\ntext ${i}\n\n`),
    ],
  ])(
    "parses %s line by line once, not everything again",
    (_name, start, line) => {
      const growing = new GrowingAnswer(new AnswerCache());
      let content = start;
      parsed.characters = 0;
      for (let i = 0; i < 200; i++) {
        content += line(i);
        growing.blocks(content);
      }
      // Parsing everything at each piece would be some 100 times the text.
      expect(parsed.characters).toBeLessThan(20 * content.length);
      const closed = `${content}\`\`\`\n\nafter`;
      expect(growing.blocks(content)).toEqual(fresh(content));
      expect(growing.blocks(closed)).toEqual(fresh(closed));
    },
    30_000,
  );

  it("starts over when the text is not a continuation", () => {
    const growing = new GrowingAnswer(new AnswerCache());
    growing.blocks("first\n\nsecond\n\nthird");
    expect(growing.blocks("other\n\ntext")).toEqual(fresh("other\n\ntext"));
  });

  it("keeps the earlier blocks' HTML as the same strings while the answer grows", () => {
    const growing = new GrowingAnswer(new AnswerCache());
    const before = growing.blocks("# a\n\nb\n\nc\n\nd");
    const after = growing.blocks("# a\n\nb\n\nc\n\nd and more\n\ne");
    expect(after[0]).toBe(before[0]);
    expect(after[1]).toBe(before[1]);
  });
});

describe("AnswerCache", () => {
  it("answers a text drawn before without rendering it again", () => {
    const cache = new AnswerCache();
    const first = new GrowingAnswer(cache).blocks("# cached\n\ntext");
    expect(new GrowingAnswer(cache).blocks("# cached\n\ntext")).toBe(first);
  });

  it("keeps one entry per growing answer, its latest text's", () => {
    const cache = new AnswerCache();
    const growing = new GrowingAnswer(cache);
    growing.blocks("a");
    growing.blocks("a b");
    expect(cache.get("a")).toBeUndefined();
    expect(cache.get("a b")).toEqual(fresh("a b"));
  });

  it("lets the least recently used go past its bound", () => {
    const cache = new AnswerCache(10);
    cache.replace(null, "one", ["12345"]);
    cache.replace(null, "two", ["12345"]);
    cache.get("one");
    cache.replace(null, "three", ["12345"]);
    expect([cache.get("one"), cache.get("two"), cache.get("three")]).toEqual([
      ["12345"],
      undefined,
      ["12345"],
    ]);
  });

  it("keeps an answer larger than its bound until the next one comes", () => {
    const cache = new AnswerCache(3);
    cache.replace(null, "big", ["12345"]);
    expect(cache.get("big")).toEqual(["12345"]);
  });
});

describe("renderAssistantMessage", () => {
  it("joins the blocks as the renderer joins a whole text", () => {
    const text = "# Plan\n\n- one\n- two\n\n```js\nx\n```";
    expect(renderAssistantMessage(text)).toBe(renderMarkdown(text));
  });
});
