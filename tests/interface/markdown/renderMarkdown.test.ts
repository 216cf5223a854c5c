import { describe, expect, it } from "vitest";
import { openableTarget, safeLinkTarget } from "../../../interface/markdown/linkTargets";
import { renderAssistantMessage } from "../../../interface/markdown/growingAnswer";
import { renderMarkdown } from "../../../interface/markdown/renderMarkdown";

describe("renderMarkdown", () => {
  it.each([
    ["a table", "| a | b |\n| - | - |\n| 1 | 2 |", /<table>[\s\S]*<th>a<\/th>[\s\S]*<td>2<\/td>/],
    ["strikethrough with one tilde", "~gone~", /<del>gone<\/del>/],
    ["strikethrough with two tildes", "~~gone~~", /<del>gone<\/del>/],
    [
      "a task list",
      "- [x] done\n- [ ] open",
      /<input type="checkbox" checked disabled aria-label="done" aria-readonly="true"> done/,
    ],
    ["an autolink literal", "see www.example.com", /<a href="http:\/\/www\.example\.com">/],
    ["an e-mail literal", "write to a@b.org", /<a href="mailto:a@b\.org">a@b\.org<\/a>/],
    ["a footnote", "text[^1]\n\n[^1]: the note", /<section[^>]*class="footnotes"[\s\S]*the note/],
    ["inline HTML as text", "a <b>bold</b> word", /a &#x3C;b>bold&#x3C;\/b> word/],
    [
      "block HTML as text",
      "<script>alert(1)</script>",
      /<p>&#x3C;script>alert\(1\)&#x3C;\/script><\/p>/,
    ],
  ])("renders %s", (_name, markdown, pattern) => {
    expect(renderMarkdown(markdown)).toMatch(pattern);
  });

  it.each([
    [
      "a tight item by its own text, not its inner list's",
      "- [x] ship *it*\n  - [ ] test",
      [
        ["ship it", true],
        ["test", false],
      ],
    ],
    [
      "a loose item",
      "1. [ ] first\n\n2. [x] second",
      [
        ["first", false],
        ["second", true],
      ],
    ],
    ["an item with no text", "- [ ] ![](x.png)", [["task", false]]],
  ])("names each task box, read-only: %s", (_name, markdown, boxes) => {
    const found = [
      ...renderMarkdown(markdown).matchAll(
        /<input type="checkbox"( checked)? disabled aria-label="([^"]*)" aria-readonly="true">/g,
      ),
    ].map((match) => [match[2], match[1] !== undefined]);
    expect(found).toEqual(boxes);
  });

  it("writes no element or attribute that the text spelled out", () => {
    const html = renderMarkdown(
      '<img src=x onerror="alert(1)">\n\n[x](javascript:alert(1)) ![y](data:text/html,hi)',
    );
    expect(html).not.toMatch(/<img[^>]*onerror|href="javascript:|src="data:/);
    expect(html).toContain("&#x3C;img src=x onerror");
    expect(html).toContain('<a href="">x</a>');
  });

  it("keeps link targets without a scheme or with a listed one", () => {
    const html = renderMarkdown(
      "[a](https://example.com) [b](TEL:+491234) [c](docs/a.md) [d](vbscript:x) [e](/x:y)",
    );
    expect(html).toContain('<a href="https://example.com">a</a>');
    expect(html).toContain('<a href="TEL:+491234">b</a>');
    expect(html).toContain('<a href="docs/a.md">c</a>');
    expect(html).toContain('<a href="">d</a>');
    expect(html).toContain('<a href="/x:y">e</a>');
  });
});

describe("link targets", () => {
  it.each([
    ["https://example.com/a", "https://example.com/a"],
    ["HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"],
    ["mailto:a@b.org", "mailto:a@b.org"],
    ["irc://irc.example.org", "irc://irc.example.org"],
    ["xmpp:someone@example.org", "xmpp:someone@example.org"],
    ["tel:+491234", "tel:+491234"],
    ["relative/path", "relative/path"],
    ["#anchor", "#anchor"],
    ["?q=a:b", "?q=a:b"],
    ["javascript:alert(1)", ""],
    ["file:///etc/passwd", ""],
    ["data:text/html,x", ""],
  ])("%s is rendered as %j", (target, expected) => {
    expect(safeLinkTarget(target)).toBe(expected);
  });

  it.each([
    ["https://example.com", "https://example.com"],
    ["mailto:a@b.org", "mailto:a@b.org"],
    ["tel:+491234", "tel:+491234"],
    ["irc://irc.example.org", null], // rendered, but not opened
    ["docs/a.md", null],
    ["", null],
  ])("a click on %j opens %j", (target, expected) => {
    expect(openableTarget(target)).toBe(expected);
  });
});

describe("renderAssistantMessage", () => {
  it.each([
    [
      "an open code block renders closed",
      "```js\nlet a = 1;",
      /<pre><code class="language-js">let a = 1;\n<\/code><\/pre>/,
    ],
    ["a year does not start a list", "2024. A good year", /^<p>2024. A good year<\/p>$/],
    ["a one-digit number does", "1. first", /<ol>\n<li>first<\/li>\n<\/ol>/],
    [
      "an unpaired ** makes the rest bold",
      "this **matters",
      /<p>this <strong>matters<\/strong><\/p>/,
    ],
    [
      "a cut-off link shows its text in brackets",
      "see [docs](https://exa",
      /^<p>see \[docs\]<\/p>$/,
    ],
  ])("%s", (_name, content, pattern) => {
    expect(renderAssistantMessage(content)).toMatch(pattern);
  });
});
