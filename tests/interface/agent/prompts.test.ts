import { describe, expect, it } from "vitest";
import {
  buildAttachmentPrompt,
  buildHistoryPrompt,
  HISTORY_BUDGET,
  requestPrompt,
} from "../../../interface/agent/prompts";
import type { StoredMessage, StoredMessageType } from "../../../interface/threads/storeTypes";

const readImage = "Use the Read tool to view the image";
const readFiles =
  "I've attached the following files for reference. Use the Read tool to read them:";

describe("buildAttachmentPrompt", () => {
  it.each([
    ["no files keep the text", "fix it", [], "fix it"],
    ["no files and no text", "", [], ""],
    [
      "one image and no text: the singular preface, nothing after the list",
      "",
      ["/tmp/shot.png"],
      `I've attached the following screenshot. ${readImage}:\n- /tmp/shot.png`,
    ],
    [
      "two images and text: plural, then a blank line and the text",
      "what is wrong here?",
      ["/a/1.jpg", "/a/2.webp"],
      `I've attached the following screenshots. ${readImage}s:\n- /a/1.jpg\n- /a/2.webp\n\nwhat is wrong here?`,
    ],
    [
      "an image and a document are files",
      "",
      ["/a/shot.png", "/a/report.pdf"],
      `${readFiles}\n- /a/shot.png\n- /a/report.pdf`,
    ],
    [
      "one document with text",
      "summarise",
      ["/a/notes.md"],
      `${readFiles}\n- /a/notes.md\n\nsummarise`,
    ],
    [
      "JPEG in capitals is an image",
      "",
      ["/a/PHOTO.JPEG"],
      `I've attached the following screenshot. ${readImage}:\n- /a/PHOTO.JPEG`,
    ],
    ["the extension must end the path", "", ["/a/shot.png.txt"], `${readFiles}\n- /a/shot.png.txt`],
    ["the extension needs its dot", "", ["/a/mapng"], `${readFiles}\n- /a/mapng`],
    [
      "a folder is a file",
      "look",
      ["/home/ada/project"],
      `${readFiles}\n- /home/ada/project\n\nlook`,
    ],
  ])("%s", (_name, text, files, expected) => {
    expect(buildAttachmentPrompt(text, files)).toBe(expected);
  });

  it.each(["a.png", "a.jpg", "a.jpeg", "a.gif", "a.webp", "A.Png", "a.GIF"])(
    "%s counts as an image",
    (name) => {
      expect(buildAttachmentPrompt("", [`/x/${name}`])).toContain("screenshot.");
    },
  );
});

let clock = 0;
function message(type: StoredMessageType, content: string, files?: string[]): StoredMessage {
  clock += 1;
  return {
    id: `${type}-${clock}`,
    type,
    content,
    timestamp: clock,
    ...(files ? { files } : {}),
    ...(type === "tool_use" ? { toolName: "Read" } : {}),
  };
}

const opening = "Here is our conversation so far:\n\n";
const omitted = "[Earlier messages in this conversation were omitted for length.]\n\n";
const closing = (current: string) =>
  `\n\nHuman: ${current}\n\nContinue the conversation. Respond to the latest message above, using the conversation history for context.`;

describe("buildHistoryPrompt", () => {
  it("carries every turn that fits, oldest first, around the new prompt", () => {
    const messages = [
      message("user", "hello"),
      message("assistant", "hi there"),
      message("user", "what now?"),
      message("assistant", "this"),
    ];
    expect(buildHistoryPrompt(messages, "and then?", HISTORY_BUDGET)).toEqual({
      prompt: `${opening}Human: hello\nAssistant: hi there\nHuman: what now?\nAssistant: this${closing("and then?")}`,
      firstIncludedIndex: 0,
      truncated: false,
    });
  });

  it("leaves out tool uses and errors, and counts indexes over all messages", () => {
    const messages = [
      message("tool_use", "{}"),
      message("user", "list files", ["/a/x.png"]),
      message("error", "boom"),
      message("assistant", "done"),
    ];
    expect(buildHistoryPrompt(messages, "next", HISTORY_BUDGET)).toEqual({
      prompt: `${opening}Human: I've attached the following screenshot. ${readImage}:\n- /a/x.png\n\nlist files\nAssistant: done${closing("next")}`,
      firstIncludedIndex: 1,
      truncated: false,
    });
  });

  it.each([
    ["nothing stored", []],
    ["only tool uses and errors", ["tool_use", "error", "tool_use"]],
  ] as [string, StoredMessageType[]][])(
    "%s: no turns, not truncated, first index past the end",
    (_name, types) => {
      const messages = types.map((type) => message(type, "x"));
      expect(buildHistoryPrompt(messages, "go", HISTORY_BUDGET)).toEqual({
        prompt: `${opening}${closing("go").slice(1)}`,
        firstIncludedIndex: messages.length,
        truncated: false,
      });
    },
  );

  // The frame costs 152 and every turn its rendered length plus one.
  const frame = 152;
  const older = message("user", "a".repeat(100)); // "Human: " + 100 → cost 108
  const newer = message("assistant", "b".repeat(200)); // "Assistant: " + 200 → cost 212
  const current = "c".repeat(40);
  const exactFit = frame + current.length + 108 + 212;

  it.each([
    ["both fit exactly", exactFit, 0, false],
    ["one character short drops the older", exactFit - 1, 1, true],
    ["room for the newest alone", frame + current.length + 212, 1, true],
    ["the newest is carried even when it alone is over", 10, 1, true],
  ])("%s", (_name, budget, firstIncludedIndex, truncated) => {
    const result = buildHistoryPrompt([older, newer], current, budget);
    expect(result.firstIncludedIndex).toBe(firstIncludedIndex);
    expect(result.truncated).toBe(truncated);
    expect(result.prompt.startsWith(`${opening}${truncated ? omitted : ""}`)).toBe(true);
    expect(result.prompt.includes(older.content)).toBe(!truncated);
    expect(result.prompt).toContain(`Assistant: ${newer.content}${closing(current)}`);
  });

  it("a single newest turn over the budget is carried and nothing is truncated", () => {
    const only = message("user", "z".repeat(HISTORY_BUDGET));
    expect(buildHistoryPrompt([only], "q", HISTORY_BUDGET)).toEqual({
      prompt: `${opening}Human: ${only.content}${closing("q")}`,
      firstIncludedIndex: 0,
      truncated: false,
    });
  });

  it("stops at the first turn that does not fit, even if an older one would", () => {
    const messages = [
      message("user", "tiny"),
      message("assistant", "d".repeat(500)),
      message("user", "latest"),
    ];
    const result = buildHistoryPrompt(messages, "", 152 + 14 + 20);
    expect(result.firstIncludedIndex).toBe(2);
    expect(result.truncated).toBe(true);
    expect(result.prompt).toBe(`${opening}${omitted}Human: latest${closing("")}`);
  });

  it("the new prompt's length counts against the budget", () => {
    const messages = [message("user", "first"), message("assistant", "second")];
    // "Human: first" costs 13, "Assistant: second" 18.
    const budget = 152 + 13 + 18 + 5;
    expect(buildHistoryPrompt(messages, "12345", budget).truncated).toBe(false);
    expect(buildHistoryPrompt(messages, "123456", budget).truncated).toBe(true);
  });
});

describe("requestPrompt", () => {
  const long = "x".repeat(HISTORY_BUDGET);
  it.each<[string, StoredMessage[], { prompt: string; truncationIndex: number }]>([
    [
      "nothing earlier: the files announced before the text",
      [],
      { prompt: `${readFiles}\n- /a/notes.md\n\nnext`, truncationIndex: 0 },
    ],
    [
      "earlier turns that fit: all carried, nothing cut",
      [message("user", "hello"), message("assistant", "hi")],
      {
        prompt: `${opening}Human: hello\nAssistant: hi${closing(`${readFiles}\n- /a/notes.md\n\nnext`)}`,
        truncationIndex: 0,
      },
    ],
  ])("%s", (_name, earlier, expected) => {
    expect(requestPrompt("next", ["/a/notes.md"], earlier)).toEqual(expected);
  });

  it("names the oldest earlier message carried when older ones were left out", () => {
    const earlier = [message("user", long), message("assistant", "short"), message("user", "q")];
    const { prompt, truncationIndex } = requestPrompt("next", [], earlier);
    expect(truncationIndex).toBe(1);
    expect(prompt).not.toContain(long);
    expect(prompt).toContain("Assistant: short\nHuman: q");
  });
});
