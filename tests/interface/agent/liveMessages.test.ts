import { describe, expect, it } from "vitest";
import { LiveMessages } from "../../../interface/agent/liveMessages";

describe("LiveMessages", () => {
  const rows = new LiveMessages(
    () => 1700000000123,
    () => 0.5,
  );

  it.each([
    ["no input", undefined, ""],
    ["a text input", "ls -a", '"ls -a"'],
    [
      "an object",
      { path: "a", lines: [1, 2] },
      '{\n  "path": "a",\n  "lines": [\n    1,\n    2\n  ]\n}',
    ],
    [
      "an input cut inside a character",
      { q: "x".repeat(189) + "\u{1F600}".repeat(5) },
      `{\n  "q": "${"x".repeat(189)}`,
    ],
  ])("shows a tool use with %s as indented JSON of at most 200 characters", (_, input, content) => {
    expect(rows.toolUse("Bash", input)).toMatchObject({
      type: "tool_use",
      toolName: "Bash",
      content,
    });
  });
});
