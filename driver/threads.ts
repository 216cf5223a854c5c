// Stored threads written into a fresh data home before the program starts, as its thread store
// would have left them: one record per thread and the index, newest first.
import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appId } from "./kestul.js";

export interface SeedThread {
  title: string;
  /** The latest answer; none when absent. */
  answer?: string;
  /** How long ago the thread was last updated. */
  ageMs: number;
}

export interface SeededThread extends SeedThread {
  id: string;
}

/** A data home holding `threads`, given newest first; answers the data home and the ids. */
export function dataHomeWithThreads(threads: readonly SeedThread[]): {
  dataHome: string;
  threads: SeededThread[];
} {
  const dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"));
  const now = Date.now();
  const seeded = threads.map((thread) => ({ ...thread, id: randomUUID() }));
  const file: Record<string, unknown> = {};
  const index = seeded.map((thread) => {
    const updatedAt = now - thread.ageMs;
    const messages = [
      {
        id: `user-${updatedAt - 2}`,
        type: "user",
        content: thread.title,
        timestamp: updatedAt - 2,
      },
      ...(thread.answer === undefined
        ? []
        : [
            {
              id: `msg-${updatedAt}`,
              type: "assistant",
              content: thread.answer,
              timestamp: updatedAt,
            },
          ]),
    ];
    file[`conv:${thread.id}`] = {
      id: thread.id,
      title: thread.title,
      createdAt: updatedAt - 2,
      updatedAt,
      messages,
    };
    return {
      id: thread.id,
      title: thread.title,
      createdAt: updatedAt - 2,
      updatedAt,
      messageCount: messages.length,
      preview: thread.answer ?? "",
      firstUserMessage: thread.title,
    };
  });
  file.index = index;
  mkdirSync(join(dataHome, appId), { recursive: true });
  writeFileSync(join(dataHome, appId, "conversations.json"), JSON.stringify(file, null, 2));
  return { dataHome, threads: seeded };
}

export interface SeedMessage {
  type: "user" | "assistant";
  content: string;
}

/** A data home holding one thread of `messages`, oldest first, the last a minute ago; answers
 * the data home and the thread's id. */
export function dataHomeWithThread(
  title: string,
  messages: readonly SeedMessage[],
): { dataHome: string; id: string } {
  const dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"));
  const updatedAt = Date.now() - 60_000;
  const createdAt = updatedAt - messages.length;
  const id = randomUUID();
  const record = {
    id,
    title,
    createdAt,
    updatedAt,
    messages: messages.map((message, i) => ({
      id: `m${i}`,
      ...message,
      timestamp: createdAt + i + 1,
    })),
  };
  const summary = {
    id,
    title,
    createdAt,
    updatedAt,
    messageCount: messages.length,
    preview:
      messages
        .filter((m) => m.type === "assistant")
        .at(-1)
        ?.content.slice(0, 100) ?? "",
    firstUserMessage: messages.find((m) => m.type === "user")?.content.slice(0, 500),
  };
  mkdirSync(join(dataHome, appId), { recursive: true });
  writeFileSync(
    join(dataHome, appId, "conversations.json"),
    JSON.stringify({ [`conv:${id}`]: record, index: [summary] }),
  );
  return { dataHome, id };
}

/** A thread of long turns: "first question", an answer of 80 000 characters ("a a a …"),
 * "second question", another ("b b b …"); together longer than the agent's prompt may be. */
export function dataHomeWithLongThread(): { dataHome: string; id: string } {
  const long = (letter: string) => `${letter} `.repeat(40_000);
  return dataHomeWithThread("a long thread", [
    { type: "user", content: "first question" },
    { type: "assistant", content: long("a") },
    { type: "user", content: "second question" },
    { type: "assistant", content: long("b") },
  ]);
}

const minute = 60_000;

/** Threads a person might have: a few recent, one from yesterday, one from last week. */
export const sampleThreads: readonly SeedThread[] = [
  {
    title: "why does the build cache miss on every ci run",
    answer: "the cache key includes the absolute checkout path, which changes per runner",
    ageMs: 40_000,
  },
  {
    title: "rename the store's save timer and keep the tests green",
    answer: "renamed to saveDelay in four files; all 212 tests pass",
    ageMs: 12 * minute,
  },
  {
    title: "summarise the open pull requests",
    answer: "three are waiting for review, one has failing checks",
    ageMs: 5 * 60 * minute,
  },
  {
    title: "draft release notes for 0.0.3",
    answer: "done — see RELEASE.md",
    ageMs: 26 * 60 * minute,
  },
  { title: "explain the x11 focus handling", answer: "", ageMs: 4 * 24 * 60 * minute },
  {
    title: "profile the thread list with 100 entries",
    answer: "no frame over 4 ms",
    ageMs: 9 * 24 * 60 * minute,
  },
];
