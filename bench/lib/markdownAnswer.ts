// Answers as a coding agent writes them, at any length: headings, prose with inline marks and
// links, lists, tables and code blocks, in the proportions of a long answer about a change; or
// a whole file shown as one code block.
import { prose } from "./conversationFixture.js";

function section(index: number): string {
  const lines = Array.from(
    { length: 24 },
    (_, line) => `  const value${line} = compute(${index}, ${line}); // ${prose(30, index + line)}`,
  );
  return [
    `## Step ${index + 1}: ${prose(40, index)}`,
    "",
    `${prose(300, index)} See \`src/module${index}.ts\` and the [notes](https://example.com/notes/${index}), **which matter** and *which do not*.`,
    "",
    `- ${prose(70, index + 1)}`,
    `- ${prose(70, index + 2)} with \`flag${index}\``,
    `  - ${prose(50, index + 3)}`,
    `1. ${prose(60, index + 4)}`,
    `2. ${prose(60, index + 5)}`,
    "",
    "| file | lines | state |",
    "| --- | ---: | --- |",
    `| src/a${index}.ts | ${index * 7} | changed |`,
    `| src/b${index}.ts | ${index * 3} | **new** |`,
    "",
    "```ts",
    `export function step${index}(input: number): number {`,
    ...lines,
    "  return input;",
    "}",
    "```",
    "",
    `> ${prose(120, index + 6)}`,
    "",
  ].join("\n");
}

/** Mixed Markdown of `length` characters, cut at the end of a section. */
export function markdownAnswer(length: number): string {
  let text = "";
  for (let index = 0; text.length < length; index++) text += `${section(index)}\n`;
  return text.slice(0, text.lastIndexOf("\n## ", length) + 1 || length);
}

/** One fenced code block of `length` characters. */
export function codeBlockAnswer(length: number): string {
  let body = "";
  for (let line = 0; body.length < length; line++) {
    body += `  const value${line} = compute(${line}); // ${prose(40, line)}\n`;
  }
  return `\`\`\`ts\n${body}\`\`\`\n`;
}
