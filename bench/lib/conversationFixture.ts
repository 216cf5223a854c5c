// A full "conversations.json": as many threads as the store keeps, each one message short of
// the most it keeps, every message about 1 KB of text.
import { randomUUID } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type {
  ConversationRecord,
  ConversationSummary,
  StoredMessage,
} from "../../interface/threads/storeTypes.js";

const words = "the agent read the file changed two lines and ran the tests which all passed".split(
  " ",
);

/** About `length` characters of plain prose. */
export function prose(length: number, seed: number): string {
  let text = "";
  for (let i = seed; text.length < length; i++) text += `${words[i % words.length]} `;
  return text.slice(0, length);
}

export function storedMessage(index: number, time: number, length = 1024): StoredMessage {
  const type = index % 2 === 0 ? "user" : "assistant";
  return {
    id: `${type === "user" ? "user" : "msg"}-${time}`,
    type,
    content: prose(length, index),
    timestamp: time,
  };
}

const hourMs = 3_600_000;

/**
 * Writes the file into `dataDir` and answers the thread ids, most recently updated first. The
 * threads were updated an hour apart, the newest at `newestUpdate`.
 */
export function writeConversations(
  dataDir: string,
  threads: number,
  messages: number,
  messageLength = 1024,
  newestUpdate = Date.UTC(2026, 0, 1) + (threads - 1) * hourMs + messages * 1000,
): string[] {
  const document: Record<string, unknown> = {};
  const index: ConversationSummary[] = [];
  const start = newestUpdate - (threads - 1) * hourMs - messages * 1000;
  for (let t = 0; t < threads; t++) {
    const createdAt = start + t * hourMs;
    const record: ConversationRecord = {
      id: randomUUID(),
      title: prose(60, t),
      createdAt,
      updatedAt: createdAt + messages * 1000,
      messages: Array.from({ length: messages }, (_, m) =>
        storedMessage(m, createdAt + m * 1000, messageLength),
      ),
    };
    document[`conv:${record.id}`] = record;
    index.unshift({
      id: record.id,
      title: record.title,
      createdAt,
      updatedAt: record.updatedAt,
      messageCount: messages,
      preview: prose(100, t + 1),
      firstUserMessage: record.messages[0]!.content.slice(0, 500),
    });
  }
  document.index = index;
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(join(dataDir, "conversations.json"), JSON.stringify(document, null, 2));
  return index.map((summary) => summary.id);
}
