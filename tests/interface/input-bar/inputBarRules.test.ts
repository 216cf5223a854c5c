import { describe, expect, it } from "vitest";
import { attachPaths, submission } from "../../../interface/input-bar/inputBarRules";
import type { RunStatus } from "../../../protocol/sidecarLines";

describe("submission", () => {
  it.each<[string, string, string[], RunStatus, ReturnType<typeof submission>]>([
    [
      "text is sent trimmed",
      "  fix the build \n",
      [],
      "idle",
      { text: "fix the build", files: [] },
    ],
    ["only spaces and no file: nothing", "   ", [], "idle", null],
    ["empty text with a file", "", ["/a/x.png"], "idle", { text: "", files: ["/a/x.png"] }],
    ["files keep their order", "look", ["/b", "/a"], "done", { text: "look", files: ["/b", "/a"] }],
    ["held back while thinking", "more", [], "thinking", null],
    ["held back while a tool runs", "more", ["/a"], "tool_use", null],
    [
      "a reply while an approval waits",
      "no, stop",
      [],
      "awaiting_permission",
      { text: "no, stop", files: [] },
    ],
    ["a command with its argument", "/review 12", [], "idle", { text: "/review 12", files: [] }],
  ])("%s", (_name, text, files, status, expected) => {
    expect(submission(text, files, status)).toEqual(expected);
  });

  it("hands out its own list of paths", () => {
    const attached = ["/a"];
    const sent = submission("x", attached, "idle")!;
    attached.push("/b");
    expect(sent.files).toEqual(["/a"]);
  });
});

describe("attachPaths", () => {
  it.each([
    ["new paths follow in order", ["/a"], ["/c", "/b"], ["/a", "/c", "/b"]],
    ["an attached path is not added again", ["/a", "/b"], ["/b", "/c"], ["/a", "/b", "/c"]],
    ["a drop that repeats a path keeps both", [], ["/a", "/a"], ["/a", "/a"]],
    ["nothing dropped", ["/a"], [], ["/a"]],
    ["folders are taken like files", [], ["/home/ada/src"], ["/home/ada/src"]],
  ])("%s", (_name, attached, added, expected) => {
    expect(attachPaths(attached, added)).toEqual(expected);
  });
});
