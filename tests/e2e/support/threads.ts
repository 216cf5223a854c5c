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
