import { describe, expect, it } from "vitest";
import { approvalDetailContent, ApprovalSummary } from "../../../interface/agent/approvalText";

describe("ApprovalSummary", () => {
  it.each([
    ["Bash", { command: "ls", description: "  List The Files " }, "list the files"],
    ["Bash", { command: "ls", description: "   " }, "run a shell command"],
    ["Bash", {}, "run a shell command"],
    ["Read", { file_path: "/Users/me/work/app/main.ts" }, "read .../app/main.ts"],
    ["Read", { file_path: "" }, "read a file"],
    ["Edit", { file_path: "src/a.ts" }, "edit src/a.ts"],
    ["Edit", {}, "edit a file"],
    ["Write", { file_path: "/tmp/a/b/c.txt" }, "create or overwrite .../b/c.txt"],
    ["Write", {}, "create or overwrite a file"],
    ["Glob", { pattern: " **/*.ts " }, 'search for files matching "**/*.ts"'],
    ["Glob", {}, "search for files"],
    ["Grep", { pattern: "TODO" }, 'search file contents for "TODO"'],
    ["Grep", { pattern: 7 }, 'search file contents for "7"'],
    ["Grep", {}, "search file contents"],
    ["Agent", { description: "Review The Tests" }, "review the tests"],
    ["Agent", {}, "run a sub-agent"],
    ["WebFetch", { url: "https://example.com" }, "use the WebFetch tool"],
    ["bash", { description: "x" }, "use the bash tool"],
  ])("%s %j → %s", (tool, input, expected) => {
    expect(ApprovalSummary(tool, input)).toBe(expected);
  });
});

describe("approvalDetailContent", () => {
  const thousand = "x".repeat(1000);
  const json = (value: unknown) => JSON.stringify(value, null, 2);
  it.each([
    [
      "Bash with a description shows it lower-cased above the command",
      "Bash",
      { command: "rm -rf build", description: "Clean The Build" },
      { description: "clean the build", preview: "rm -rf build" },
    ],
    ["Bash with only a command", "Bash", { command: "ls" }, { preview: "ls" }],
    [
      "Bash without a command shows the input as JSON",
      "Bash",
      { description: "x" },
      { preview: json({ description: "x" }) },
    ],
    [
      "Write of 1,000 characters shows the path and the first 300",
      "Write",
      { file_path: "/a/b.txt", content: thousand },
      { path: "/a/b.txt", preview: `${"x".repeat(300)}\n...` },
    ],
    [
      "Edit shows the new text",
      "Edit",
      { file_path: "/a/b.ts", old_string: "old", new_string: "new" },
      { path: "/a/b.ts", preview: "new" },
    ],
    [
      "Edit without text shows the path alone",
      "Edit",
      { file_path: "/a/b.ts" },
      { path: "/a/b.ts" },
    ],
    [
      "Read shows the full path",
      "Read",
      { file_path: "/Users/me/work/app/main.ts" },
      { path: "/Users/me/work/app/main.ts" },
    ],
    [
      "Grep shows the path before the pattern",
      "Grep",
      { pattern: "x", path: "src" },
      { path: "src" },
    ],
    ["Glob shows the pattern", "Glob", { pattern: "*.ts" }, { path: "*.ts" }],
    ["Read without fields shows the input", "Read", {}, { preview: "{}" }],
    [
      "another tool's long input is cut at 500",
      "WebFetch",
      { prompt: thousand },
      { preview: `${json({ prompt: thousand }).slice(0, 500)}\n...` },
    ],
  ])("%s", (_name, tool, input, expected) => {
    expect(approvalDetailContent(tool, input)).toEqual(expected);
  });
});
