// The prompts sent to the agent: attached files announced before the user's text, and for a
// follow-up in a thread the agent no longer remembers, the earlier conversation within a budget.

import type { StoredMessage } from "../threads/storeTypes";

/** Characters of earlier conversation a follow-up may carry. */
export const HISTORY_BUDGET = 150_000;

const imagePath = /\.(png|jpe?g|gif|webp)$/i;

// What the history prompt costs besides the messages and the new text.
const HISTORY_FRAME_LENGTH = 152;

export function buildAttachmentPrompt(text: string, files: readonly string[]): string {
  if (files.length === 0) return text;
  const list = files.map((path) => `- ${path}`).join("\n");
  const plural = files.length > 1 ? "s" : "";
  const preface = files.every((path) => imagePath.test(path))
    ? `I've attached the following screenshot${plural}. Use the Read tool to view the image${plural}:\n${list}`
    : `I've attached the following files for reference. Use the Read tool to read them:\n${list}`;
  return text === "" ? preface : `${preface}\n\n${text}`;
}

export interface HistoryPrompt {
  prompt: string;
  /** Index in the messages of the oldest one carried; their count when none was. */
  firstIncludedIndex: number;
  /** Some user or assistant message was left out for length. */
  truncated: boolean;
}

function renderTurn(message: StoredMessage): string {
  return message.type === "user"
    ? `Human: ${buildAttachmentPrompt(message.content, message.files ?? [])}`
    : `Assistant: ${message.content}`;
}

/**
 * The conversation so far followed by `current`, keeping the newest turns that fit in
 * `budget`; the newest turn is carried whatever its length.
 */
export function buildHistoryPrompt(
  messages: readonly StoredMessage[],
  current: string,
  budget: number,
): HistoryPrompt {
  const turns = messages
    .map((message, index) => ({ message, index }))
    .filter(({ message }) => message.type === "user" || message.type === "assistant");
  const taken: { text: string; index: number }[] = [];
  let length = HISTORY_FRAME_LENGTH + current.length;
  for (let i = turns.length - 1; i >= 0; i--) {
    const { message, index } = turns[i]!;
    const text = renderTurn(message);
    const cost = text.length + 1;
    if (length + cost > budget && taken.length > 0) break;
    taken.unshift({ text, index });
    length += cost;
  }
  const truncated = taken.length < turns.length;
  const lines = [
    "Here is our conversation so far:",
    "",
    ...(truncated ? ["[Earlier messages in this conversation were omitted for length.]", ""] : []),
    ...taken.map((turn) => turn.text),
    "",
    `Human: ${current}`,
    "",
    "Continue the conversation. Respond to the latest message above, using the conversation history for context.",
  ];
  return {
    prompt: lines.join("\n"),
    firstIncludedIndex: taken[0]?.index ?? messages.length,
    truncated,
  };
}

/**
 * What a request sends: the text with its files announced, after `earlier` (the stored
 * conversation of a thread the agent no longer remembers; empty otherwise). The truncation
 * index is that of the oldest earlier message carried when some were left out, else 0.
 */
export function requestPrompt(
  text: string,
  files: readonly string[],
  earlier: readonly StoredMessage[],
): { prompt: string; truncationIndex: number } {
  const prompt = buildAttachmentPrompt(text, files);
  if (earlier.length === 0) return { prompt, truncationIndex: 0 };
  const history = buildHistoryPrompt(earlier, prompt, HISTORY_BUDGET);
  return {
    prompt: history.prompt,
    truncationIndex: history.truncated ? history.firstIncludedIndex : 0,
  };
}
