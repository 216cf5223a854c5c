import { describe, expect, it } from "vitest";
import { GrowingAnswer } from "../../interface/markdown/growingAnswer";
import { renderAssistantMessage } from "../../interface/markdown/renderMarkdown";

describe("GrowingAnswer", () => {
  it("renders finished blocks once and only the last block again as the answer grows", () => {
    const rendered: string[] = [];
    const answer = new GrowingAnswer((markdown) => {
      rendered.push(markdown);
      return renderAssistantMessage(markdown);
    });
    const pieces = ["# Plan\n\nFirst ", "step done.\n\n- one\n- t", "wo\n\nLast **bold", "** line"];
    let content = "";
    let html = "";
    for (const piece of pieces) {
      content += piece;
      html = answer.html(content);
    }
    // Each block was rendered once when finished; only the unfinished last one repeatedly.
    expect(rendered.filter((markdown) => markdown.startsWith("# Plan"))).toHaveLength(1);
    expect(rendered.filter((markdown) => markdown.includes("First step done."))).toHaveLength(1);
    expect(html).toContain("<h1>Plan</h1>");
    expect(html).toContain("<p>First step done.</p>");
    expect(html).toContain("<li>two</li>");
    expect(html).toContain("<p>Last <strong>bold</strong> line</p>");
  });

  it.each([
    ["paragraphs", "one\n\ntwo\n\nthree"],
    ["a code block cut mid-way", "text\n\n```js\nlet a = 1;\nlet b"],
    ["a list then a paragraph", "- a\n- b\n\nafter"],
  ])("shows %s as the whole text renders, piece by piece", (_name, text) => {
    const answer = new GrowingAnswer();
    let html = "";
    for (let end = 1; end <= text.length; end += 3) html = answer.html(text.slice(0, end));
    html = answer.html(text);
    expect(html.replace(/\n/g, "")).toBe(renderAssistantMessage(text).replace(/\n/g, ""));
  });

  it("starts over when the text is not a continuation", () => {
    const answer = new GrowingAnswer();
    answer.html("first\n\nsecond");
    expect(answer.html("other")).toBe(renderAssistantMessage("other"));
  });
});
