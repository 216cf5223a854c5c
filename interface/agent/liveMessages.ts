// The rows a run shows: the agent's answer text, the tools it used and the errors it met.

import { cutText } from "../lib/text";
import type { LiveMessage } from "./types";

// A tool's input is shown as a glimpse, not in full.
const toolInputLimit = 200;

/** Makes rows whose ids come from the clock; two made in the same millisecond may share one. */
export class LiveMessages {
  constructor(
    private readonly now: () => number,
    private readonly random: () => number,
  ) {}

  answer(text: string): LiveMessage {
    return { id: `msg-${this.now()}`, type: "assistant", content: text };
  }

  /** The input as indented JSON, cut to its first 200 characters. */
  toolUse(name: string, input: unknown): LiveMessage {
    const content = cutText(JSON.stringify(input, null, 2) ?? "", toolInputLimit);
    return {
      id: `tool-${this.now()}-${this.random()}`,
      type: "tool_use",
      content,
      toolName: name,
    };
  }

  error(text: string): LiveMessage {
    return { id: `err-${this.now()}`, type: "error", content: text };
  }
}
