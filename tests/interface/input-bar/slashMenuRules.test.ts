import { describe, expect, it } from "vitest";
import type { SlashCommand } from "../../../interface/agent/types";
import {
  chosenCommandText,
  highlightAfterEdit,
  isSlashMode,
  menuCommands,
  menuKeyEffect,
  slashQuery,
} from "../../../interface/input-bar/slashMenuRules";

const commands: SlashCommand[] = [
  { name: "review", description: "Review a pull request", argumentHint: "[pr]" },
  { name: "Cost", description: "Show the total cost of this session" },
  { name: "compact", description: "Clear history but keep a summary", argumentHint: "<how>" },
  { name: "init", description: "Initialize a CLAUDE.md file" },
  { name: "config", description: "Open the config panel" },
  { name: "clear", description: "Clear conversation history" },
  // The sidecar may leave the description out.
  { name: "pr-comments" } as SlashCommand,
];

const names = (list: readonly SlashCommand[]) => list.map((command) => command.name);
const english = new Intl.Collator("en");

describe("slash mode and query", () => {
  it.each([
    ["/", true, ""],
    ["/CoMp", true, "comp"],
    ["/review", true, "review"],
    ["/review 12", false, ""],
    ["/review ", false, ""],
    ["/a\tb", false, ""],
    ["", false, ""],
    ["review", false, ""],
    [" /review", false, ""],
    ["a/b", false, ""],
  ])("%j: slash mode %s, query %j", (text, slashMode, query) => {
    expect(isSlashMode(text)).toBe(slashMode);
    expect(slashQuery(text)).toBe(query);
  });
});

describe("menuCommands", () => {
  it.each([
    [
      "just the slash: every command by name",
      "/",
      ["clear", "compact", "config", "Cost", "init", "pr-comments", "review"],
    ],
    [
      "name starts first, then name or description contains",
      "/co",
      ["compact", "config", "Cost", "clear", "pr-comments"],
    ],
    ["the query ignores letter case", "/CO", ["compact", "config", "Cost", "clear", "pr-comments"]],
    ["a match in the description only", "/pull", ["review"]],
    ["a name that only contains the query", "/comment", ["pr-comments"]],
    ["the whole name", "/clear", ["clear", "compact"]],
    ["nothing matches", "/zzz", []],
    ["a command with its arguments shows no menu", "/review 12", []],
    ["plain text shows no menu", "hello", []],
  ])("%s (%j)", (_name, text, expected) => {
    expect(names(menuCommands(text, commands, english))).toEqual(expected);
  });

  it("lists nothing without commands", () => {
    expect(menuCommands("/", [], english)).toEqual([]);
  });

  it("leaves the given list as it was", () => {
    const given = [...commands];
    menuCommands("/", given, english);
    expect(given).toEqual(commands);
  });

  it.each([
    ["sv", ["apple", "zeta", "ärger"]],
    ["de", ["apple", "ärger", "zeta"]],
  ])("orders names by the collation of %s", (locale, expected) => {
    const local = ["zeta", "ärger", "apple"].map((name) => ({ name, description: "" }));
    expect(names(menuCommands("/", local, new Intl.Collator(locale)))).toEqual(expected);
  });

  it("orders by the user's collation when none is given, not by code points", () => {
    const mixed = [
      { name: "Zulu", description: "" },
      { name: "alpha", description: "" },
    ];
    expect(names(menuCommands("/", mixed))).toEqual(["alpha", "Zulu"]);
  });
});

describe("choosing a command", () => {
  it.each([
    ["with an argument hint: a space follows and slash mode ends", commands[0]!, "/review ", false],
    ["without one: the name alone, the menu may stay", commands[5]!, "/clear", true],
  ])("%s", (_name, command, text, slashMode) => {
    expect(chosenCommandText(command)).toBe(text);
    expect(isSlashMode(text)).toBe(slashMode);
  });
});

describe("highlightAfterEdit", () => {
  it.each([
    ["the query grows", "/c", "/co", 2, 0],
    ["the query shrinks", "/co", "/c", 2, 0],
    ["only letter case changes", "/co", "/CO", 2, 2],
    ["slash mode ends with a space", "/co", "/co ", 2, 0],
    ["text outside slash mode changes", "hello", "hello!", 3, 3],
  ])("%s", (_name, before, after, highlighted, expected) => {
    expect(highlightAfterEdit(before, after, highlighted)).toBe(expected);
  });
});

describe("menuKeyEffect", () => {
  const list = commands.slice(0, 3);
  it.each([
    ["ArrowDown moves down", "ArrowDown", 0, { kind: "highlight", index: 1 }],
    ["ArrowDown stays on the last", "ArrowDown", 2, { kind: "highlight", index: 2 }],
    ["ArrowUp moves up", "ArrowUp", 2, { kind: "highlight", index: 1 }],
    ["ArrowUp stays on the first", "ArrowUp", 0, { kind: "highlight", index: 0 }],
    ["Enter chooses the highlighted", "Enter", 1, { kind: "choose", command: list[1] }],
    ["Tab chooses the highlighted", "Tab", 2, { kind: "choose", command: list[2] }],
    ["Enter beyond the list chooses nothing", "Enter", 3, { kind: "none" }],
    ["Escape erases the text", "Escape", 1, { kind: "clear" }],
    ["other keys edit the text", "a", 1, null],
    ["Backspace edits the text", "Backspace", 1, null],
  ])("%s", (_name, key, highlighted, expected) => {
    expect(menuKeyEffect(key, highlighted, list)).toEqual(expected);
  });
});
