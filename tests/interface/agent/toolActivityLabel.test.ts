import { describe, expect, it } from "vitest";
import { shortenPath } from "../../../interface/lib/paths";
import { ToolActivityLabel } from "../../../interface/agent/toolActivityLabel";
import { readToolInput } from "../../../interface/agent/toolInput";

describe("shortenPath", () => {
  it.each([
    ["/Users/me/notes.txt", ".../me/notes.txt"],
    ["/Users/me/work/app/main.ts", ".../app/main.ts"],
    ["notes.txt", "notes.txt"],
    ["/notes.txt", "/notes.txt"],
    ["docs/notes.txt", "docs/notes.txt"],
    ["a/b/c", ".../b/c"],
    ["", ""],
    [undefined, ""],
    [42, ""],
  ])("%j → %j", (path, expected) => {
    expect(shortenPath(path)).toBe(expected);
  });
});

describe("ToolActivityLabel", () => {
  it.each([
    ["Read", { file_path: "/Users/me/work/app/main.ts" }, "[read] .../app/main.ts"],
    ["Edit", { file_path: "main.ts" }, "[edit] main.ts"],
    ["Write", {}, "[write]"],
    ["Bash", { command: "ls", description: "List Files" }, "[bash] list files"],
    ["Bash", { command: "ls", description: "" }, "[bash] command"],
    ["Bash", { command: "ls" }, "[bash] command"],
    ["Glob", { pattern: "**/*.ts" }, "[glob] **/*.ts"],
    ["Glob", { pattern: "" }, "[glob] "],
    ["Glob", {}, "[glob] files"],
    ["Grep", { pattern: "foo" }, '[grep] "foo"'],
    ["Grep", { pattern: 7 }, "[grep] contents"],
    ["Agent", { description: "Find Tests" }, "[agent] find tests"],
    ["Agent", {}, "[agent] sub-agent"],
    ["WebFetch", { url: "https://example.com" }, "[webfetch]"],
    ["read", { file_path: "/a/b/c" }, "[read]"], // names match with their capitals
    ["toString", {}, "[tostring]"],
  ])("%s %j → %s", (name, input, expected) => {
    expect(ToolActivityLabel(name, input)).toBe(expected);
  });

  it("reads a tool_use content back as the input, or as empty", () => {
    const long = JSON.stringify({ command: "x".repeat(300), description: "Long" }, null, 2);
    const cases: [string, Record<string, unknown>][] = [
      ['{\n  "file_path": "/a/b"\n}', { file_path: "/a/b" }],
      [long.slice(0, 200), {}], // cut inside: does not parse
      ["[1, 2]", {}],
      ["null", {}],
      ["", {}],
    ];
    for (const [content, input] of cases) expect(readToolInput(content)).toEqual(input);
    expect(ToolActivityLabel("Bash", readToolInput(long.slice(0, 200)))).toBe("[bash] command");
  });
});
