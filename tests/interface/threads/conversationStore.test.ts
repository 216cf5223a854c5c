import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { systemTimers } from "../../../interface/lib/timers";
import { ConversationStore } from "../../../interface/threads/conversationStore";
import type {
  ConversationRecord,
  ConversationSummary,
  StoredMessage,
  StoredMessageType,
} from "../../../interface/threads/storeTypes";
import { FakeKvFile, FakeKvFileStore, useFakeTimers } from "../fakes/sessionFakes";
import { settle } from "../../lib/settle";

const FILE_NAME = "conversations.json";
const uuid = (n: number): string => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;

function message(
  type: StoredMessageType,
  content: string,
  id = `${type}-${content}`,
): StoredMessage {
  return type === "tool_use"
    ? { id, type, content, toolName: "Read", timestamp: 1 }
    : { id, type, content, timestamp: 1 };
}

function numbered(count: number, from = 1): StoredMessage[] {
  return Array.from({ length: count }, (_, i) => message("assistant", `m${from + i}`));
}

function summary(
  id: string,
  updatedAt: number,
  extra: Partial<ConversationSummary> = {},
): ConversationSummary {
  return { id, title: `t ${id}`, createdAt: 1, updatedAt, messageCount: 0, preview: "", ...extra };
}

function record(id: string, messages: StoredMessage[] = [], updatedAt = 1): ConversationRecord {
  return { id, title: `t ${id}`, createdAt: 1, updatedAt, messages };
}

/** File contents with `count` indexed threads "seed-1" (newest) … "seed-count" (oldest). */
function seededThreads(count: number): Record<string, unknown> {
  const entries: Record<string, unknown> = {};
  const index: ConversationSummary[] = [];
  for (let n = 1; n <= count; n++) {
    const id = `seed-${n}`;
    index.push(summary(id, 10_000 - n));
    entries[`conv:${id}`] = record(id, [], 10_000 - n);
  }
  entries.index = index;
  return entries;
}

let unexpected: string[];

beforeEach(() => {
  unexpected = [];
  useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  expect(unexpected).toEqual([]);
});

function makeStore(file: FakeKvFile | Error = new FakeKvFile()) {
  let now = 50_000;
  let lastId = 0;
  const store = new ConversationStore({
    files: new FakeKvFileStore({ [FILE_NAME]: file }, unexpected),
    timers: systemTimers,
    now: () => now,
    randomUUID: () => uuid(++lastId),
  });
  const published: (readonly ConversationSummary[])[] = [];
  store.subscribe(() => published.push(store.recentConversations));
  return {
    store,
    published,
    setNow: (time: number) => {
      now = time;
    },
  };
}

async function startedStore(entries: Record<string, unknown> = {}) {
  const file = new FakeKvFile(entries);
  const made = makeStore(file);
  await made.store.start();
  file.calls.length = 0;
  return { ...made, file };
}

const storedIndex = (file: FakeKvFile) => file.data.get("index") as ConversationSummary[];
const storedRecord = (file: FakeKvFile, id: string) =>
  file.data.get(`conv:${id}`) as ConversationRecord | undefined;

describe("start-up", () => {
  it("publishes the stored index", async () => {
    const { store, published } = makeStore(new FakeKvFile(seededThreads(2)));
    expect(store.recentConversations).toEqual([]);
    await store.start();
    expect(store.recentConversations.map((entry) => entry.id)).toEqual(["seed-1", "seed-2"]);
    expect(published).toHaveLength(1);
  });

  it("keeps the file when the index cannot be read, and publishes on the next change", async () => {
    const file = new FakeKvFile();
    file.failing.add("get");
    const { store, published } = makeStore(file);
    await store.start();
    expect(published).toEqual([]);
    file.failing.clear();
    const created = await store.createConversation("hello");
    expect(store.recentConversations.map((entry) => entry.id)).toEqual([created.id]);
  });

  describe.each([
    ["the file cannot be opened", new Error("not a JSON object"), true],
    ["start-up has not opened the file yet", new FakeKvFile(seededThreads(1)), false],
  ])("when %s", (_, file, runStart) => {
    it.each([
      ["refreshIndex", (store: ConversationStore) => store.refreshIndex(), undefined],
      ["loadConversation", (store: ConversationStore) => store.loadConversation("seed-1"), null],
      [
        "appendMessages",
        (store: ConversationStore) => store.appendMessages("seed-1", [message("user", "hi")]),
        undefined,
      ],
      [
        "deleteConversation",
        (store: ConversationStore) => store.deleteConversation("seed-1"),
        undefined,
      ],
      [
        "deleteAllConversations",
        (store: ConversationStore) => store.deleteAllConversations(),
        undefined,
      ],
    ])("%s does nothing", async (_name, operation, result) => {
      const { store, published } = makeStore(file);
      if (runStart) await store.start();
      await expect(operation(store)).resolves.toBe(result);
      expect(published).toEqual([]);
      if (file instanceof FakeKvFile) expect(file.calls).toEqual([]);
    });

    it('createConversation fails with "Store not initialized"', async () => {
      const { store } = makeStore(file);
      if (runStart) await store.start();
      await expect(store.createConversation("hello")).rejects.toThrow("Store not initialized");
      expect(store.recentConversations).toEqual([]);
    });
  });
});

describe("createConversation", () => {
  it("stores the record, puts its summary first and publishes the index", async () => {
    const { store, file, setNow } = await startedStore(seededThreads(1));
    setNow(60_000);
    const created = await store.createConversation("fix the build");
    const expectedRecord = {
      id: uuid(1),
      title: "fix the build",
      createdAt: 60_000,
      updatedAt: 60_000,
      messages: [],
    };
    expect(created).toEqual(expectedRecord);
    expect(storedRecord(file, uuid(1))).toEqual(expectedRecord);
    const expectedSummary = {
      id: uuid(1),
      title: "fix the build",
      createdAt: 60_000,
      updatedAt: 60_000,
      messageCount: 0,
      preview: "",
    };
    expect(storedIndex(file)).toEqual([expectedSummary, summary("seed-1", 9_999)]);
    expect(store.recentConversations).toEqual(storedIndex(file));
    expect(storedIndex(file)[0]).not.toHaveProperty("firstUserMessage");
  });

  it("evicts the least recently updated thread and its record beyond 100", async () => {
    const { store, file } = await startedStore(seededThreads(100));
    const created = await store.createConversation("new");
    const ids = storedIndex(file).map((entry) => entry.id);
    expect(ids).toHaveLength(100);
    expect(ids[0]).toBe(created.id);
    expect(ids).not.toContain("seed-100");
    expect(file.data.has("conv:seed-100")).toBe(false);
    expect(file.data.has("conv:seed-99")).toBe(true);
    expect(file.callsOf("delete")).toEqual(["delete conv:seed-100"]);
  });

  it("removes every entry from position 100 on, in order", async () => {
    const { store, file } = await startedStore(seededThreads(102));
    await store.createConversation("new");
    expect(storedIndex(file)).toHaveLength(100);
    expect(file.callsOf("delete")).toEqual([
      "delete conv:seed-100",
      "delete conv:seed-101",
      "delete conv:seed-102",
    ]);
  });
});

describe("appendMessages", () => {
  const threadId = "seed-1";

  it.each([
    ["a full record gains one", numbered(200), numbered(1, 201)],
    ["a short record gains many at once", numbered(1), numbered(250, 2)],
  ])("keeps the first message and the 199 newest when %s", async (_, existing, appended) => {
    const entries = seededThreads(1);
    entries[`conv:${threadId}`] = record(threadId, existing);
    const { store, file } = await startedStore(entries);
    await store.appendMessages(threadId, appended);
    const all = [...existing, ...appended];
    const kept = storedRecord(file, threadId)!.messages;
    expect(kept).toEqual([all[0], ...all.slice(-199)]);
    expect(storedIndex(file)[0]!.messageCount).toBe(200);
  });

  it("updates the summary and the record's time", async () => {
    const { store, file, setNow } = await startedStore(seededThreads(1));
    setNow(70_000);
    await store.appendMessages(threadId, [
      message("user", "question"),
      message("assistant", "answer"),
    ]);
    expect(storedRecord(file, threadId)!.updatedAt).toBe(70_000);
    expect(storedIndex(file)).toEqual([
      summary(threadId, 70_000, {
        messageCount: 2,
        preview: "answer",
        firstUserMessage: "question",
      }),
    ]);
    expect(store.recentConversations).toEqual(storedIndex(file));
  });

  it.each([
    [
      "the last assistant message of the appended list",
      ["assistant:a1", "tool_use:t", "assistant:a2", "user:u"],
      "a2",
    ],
    [
      "the old preview when no assistant message is appended",
      ["user:u", "tool_use:t", "error:e"],
      "old",
    ],
  ])("sets the preview from %s", async (_, appended, preview) => {
    const entries = seededThreads(1);
    entries.index = [summary(threadId, 1, { preview: "old" })];
    // An assistant message already in the record must not feed the preview.
    entries[`conv:${threadId}`] = record(threadId, [message("assistant", "stored")]);
    const { store, file } = await startedStore(entries);
    const messages = appended.map((text) => {
      const [type, content] = text.split(":") as [StoredMessageType, string];
      return message(type, content);
    });
    await store.appendMessages(threadId, messages);
    expect(storedIndex(file)[0]!.preview).toBe(preview);
  });

  it("sets firstUserMessage once, from the record's first user message", async () => {
    const entries = seededThreads(1);
    // An empty firstUserMessage counts as unset; the record already holds a user message.
    entries.index = [summary(threadId, 1, { firstUserMessage: "" })];
    entries[`conv:${threadId}`] = record(threadId, [message("user", "opening")]);
    const { store, file } = await startedStore(entries);
    await store.appendMessages(threadId, [message("assistant", "a")]);
    expect(storedIndex(file)[0]!.firstUserMessage).toBe("opening");
    await store.appendMessages(threadId, [message("user", "follow-up")]);
    expect(storedIndex(file)[0]!.firstUserMessage).toBe("opening");
  });

  it("leaves firstUserMessage absent until a user message is stored", async () => {
    const { store, file } = await startedStore(seededThreads(1));
    await store.appendMessages(threadId, [message("assistant", "a")]);
    expect(storedIndex(file)[0]).not.toHaveProperty("firstUserMessage");
    await store.appendMessages(threadId, [message("user", "later")]);
    expect(storedIndex(file)[0]!.firstUserMessage).toBe("later");
  });

  it("sorts the index newest first, keeping the order of equal times", async () => {
    const entries = seededThreads(4);
    entries.index = [
      summary("seed-1", 500),
      summary("seed-2", 400),
      summary("seed-3", 400),
      summary("seed-4", 300),
    ];
    const { store, file, setNow } = await startedStore(entries);
    setNow(400);
    await store.appendMessages("seed-4", [message("user", "u")]);
    expect(storedIndex(file).map((entry) => entry.id)).toEqual([
      "seed-1",
      "seed-2",
      "seed-3",
      "seed-4",
    ]);
    setNow(600);
    await store.appendMessages("seed-3", [message("user", "u")]);
    expect(storedIndex(file).map((entry) => entry.id)).toEqual([
      "seed-3",
      "seed-1",
      "seed-2",
      "seed-4",
    ]);
  });

  it("changes nothing for a thread whose record is gone", async () => {
    const entries = seededThreads(1);
    delete entries[`conv:${threadId}`];
    const { store, file, published } = await startedStore(entries);
    const publishedBefore = published.length;
    await store.appendMessages(threadId, [message("user", "u")]);
    expect(file.calls).toEqual([`get conv:${threadId}`]);
    expect(published).toHaveLength(publishedBefore);
  });

  it("changes nothing for an empty list", async () => {
    const { store, file } = await startedStore(seededThreads(1));
    await store.appendMessages(threadId, []);
    expect(file.calls).toEqual([]);
  });

  it("still stores the record and writes the index when the index has no entry for it", async () => {
    const entries = seededThreads(2);
    entries.index = [summary("seed-2", 5)];
    const { store, file } = await startedStore(entries);
    await store.appendMessages(threadId, [message("user", "u")]);
    expect(storedRecord(file, threadId)!.messages).toEqual([message("user", "u")]);
    expect(storedIndex(file)).toEqual([summary("seed-2", 5)]);
    expect(file.callsOf("set")).toEqual([`set conv:${threadId}`, "set index"]);
  });
});

describe("cuts count UTF-16 code units and never split a character", () => {
  const emoji = "😀"; // two code units
  // `across` puts a surrogate pair across the limit, which the cut drops whole; `exact` ends
  // with a pair that fits.
  it.each([
    ["title", 80],
    ["preview", 100],
    ["firstUserMessage", 500],
  ])("%s keeps at most its first %i units", async (field, limit) => {
    const across = "a".repeat(limit - 1) + emoji + "tail";
    const exact = "b".repeat(limit - 2) + emoji + "tail";
    const cases: [string, string][] = [
      [across, "a".repeat(limit - 1)],
      [exact, "b".repeat(limit - 2) + emoji],
    ];
    for (const [text, expected] of cases) {
      const { store, file } = await startedStore();
      const created = await store.createConversation(field === "title" ? text : "title");
      await store.appendMessages(created.id, [message("user", text), message("assistant", text)]);
      const entry = storedIndex(file)[0]!;
      const stored =
        field === "title"
          ? entry.title
          : field === "preview"
            ? entry.preview
            : entry.firstUserMessage;
      expect(stored).toBe(expected);
      if (field === "title") expect(storedRecord(file, created.id)!.title).toBe(expected);
    }
  });
});

describe("order of operations", () => {
  it("lands two appends started back to back, in call order", async () => {
    const { store, file } = await startedStore(seededThreads(1));
    const first = store.appendMessages("seed-1", [message("user", "one")]);
    const second = store.appendMessages("seed-1", [message("assistant", "two")]);
    await Promise.all([first, second]);
    expect(storedRecord(file, "seed-1")!.messages.map((m) => m.content)).toEqual(["one", "two"]);
    expect(storedIndex(file)[0]).toMatchObject({
      messageCount: 2,
      preview: "two",
      firstUserMessage: "one",
    });
  });

  it("lets each operation see the writes of the ones called before it", async () => {
    const { store } = await startedStore();
    const created = store.createConversation("new");
    const { id } = await created;
    const appended = store.appendMessages(id, [message("user", "u")]);
    const loaded = store.loadConversation(id);
    const deleted = store.deleteConversation(id);
    const appendedAfterDelete = store.appendMessages(id, [message("user", "late")]);
    const loadedAfterDelete = store.loadConversation(id);
    await Promise.all([appended, deleted, appendedAfterDelete]);
    expect((await loaded)!.messages).toEqual([message("user", "u")]);
    expect(await loadedAfterDelete).toBeNull();
    expect(store.recentConversations).toEqual([]);
  });

  it("counts an append only once both its thread and the index are stored", async () => {
    const { store, file, published } = await startedStore(seededThreads(1));
    const before = storedIndex(file);
    const publishedBefore = published.length;
    file.failingSets.add("conv:seed-1");
    await expect(store.appendMessages("seed-1", [message("user", "lost")])).rejects.toThrow(
      "set failed",
    );
    expect(published).toHaveLength(publishedBefore);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(file.callsOf("save")).toEqual([]);
    // The index went out with the thread, without waiting for it; the host applies both in order.
    expect(file.callsOf("set")).toEqual(["set conv:seed-1", "set index"]);
    expect(storedIndex(file)).not.toEqual(before);
  });

  it("goes on with later operations after one fails", async () => {
    const { store, file } = await startedStore(seededThreads(1));
    file.failing.add("set");
    const failed = store.appendMessages("seed-1", [message("user", "lost")]);
    const next = store.loadConversation("seed-1");
    await expect(failed).rejects.toThrow("set failed");
    file.failing.clear();
    await expect(next).resolves.toEqual(record("seed-1", [], 9_999));
  });
});

describe("written", () => {
  it("resolves once the operations begun before it are stored, also after a failed one", async () => {
    const { store, file } = await startedStore(seededThreads(2));
    file.failingSets.add("conv:seed-2");
    store.appendMessages("seed-2", [message("user", "lost")]).catch(() => undefined);
    void store.appendMessages("seed-1", [message("assistant", "kept")]);
    await store.written();
    expect(storedRecord(file, "seed-1")!.messages.map((m) => m.content)).toEqual(["kept"]);
    expect(storedRecord(file, "seed-2")!.messages).toEqual([]);
  });
});

describe("saving", () => {
  it("saves a burst of changes once, 500 ms after the last of them", async () => {
    const { store, file } = await startedStore(seededThreads(1));
    await store.createConversation("new");
    await vi.advanceTimersByTimeAsync(400);
    await store.appendMessages("seed-1", [message("user", "u")]);
    await vi.advanceTimersByTimeAsync(400);
    await store.appendMessages("seed-1", [message("user", "v")]);
    await vi.advanceTimersByTimeAsync(499);
    await settle("immediate");
    expect(file.callsOf("save")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle("immediate");
    expect(file.callsOf("save")).toEqual(["save"]);
    await vi.advanceTimersByTimeAsync(10_000);
    await settle("immediate");
    expect(file.callsOf("save")).toEqual(["save"]);
  });

  it("ignores a failed scheduled save", async () => {
    const { store, file } = await startedStore(seededThreads(1));
    file.failing.add("save");
    await store.appendMessages("seed-1", [message("user", "u")]);
    await vi.advanceTimersByTimeAsync(500);
    await settle("immediate");
    expect(file.callsOf("save")).toEqual(["save"]);
    file.failing.clear();
    await expect(store.appendMessages("seed-1", [message("user", "v")])).resolves.toBeUndefined();
  });

  it.each([
    ["deleteConversation", (store: ConversationStore) => store.deleteConversation("seed-1")],
    ["deleteAllConversations", (store: ConversationStore) => store.deleteAllConversations()],
  ])("%s saves at once and fails when the save fails", async (_, operation) => {
    const saved = await startedStore(seededThreads(2));
    await operation(saved.store);
    expect(saved.file.calls.at(-1)).toBe("save");

    const failing = await startedStore(seededThreads(2));
    failing.file.failing.add("save");
    await expect(operation(failing.store)).rejects.toThrow("save failed");
  });

  it("cancels a pending save at tear-down", async () => {
    const { store, file } = await startedStore(seededThreads(1));
    await store.appendMessages("seed-1", [message("user", "u")]);
    store.dispose();
    await vi.advanceTimersByTimeAsync(1_000);
    await settle("immediate");
    expect(file.callsOf("save")).toEqual([]);
  });
});

describe("deleting", () => {
  it("removes one thread's record and entry and publishes the rest", async () => {
    const { store, file } = await startedStore(seededThreads(3));
    await store.deleteConversation("seed-2");
    expect(file.data.has("conv:seed-2")).toBe(false);
    expect(storedIndex(file).map((entry) => entry.id)).toEqual(["seed-1", "seed-3"]);
    expect(store.recentConversations).toEqual(storedIndex(file));
  });

  it("deletes every indexed thread and leaves an empty index", async () => {
    const entries = seededThreads(3);
    entries["conv:unindexed"] = record("unindexed");
    const { store, file, published } = await startedStore(entries);
    await store.deleteAllConversations();
    expect(storedIndex(file)).toEqual([]);
    expect([...file.data.keys()].sort()).toEqual(["conv:unindexed", "index"]);
    expect(published.at(-1)).toEqual([]);
  });
});

describe("refreshIndex", () => {
  it("publishes the index as stored now", async () => {
    const { store, file, published } = await startedStore(seededThreads(1));
    file.data.set("index", [summary("other", 3)]);
    await store.refreshIndex();
    expect(store.recentConversations).toEqual([summary("other", 3)]);
    expect(published).toHaveLength(2);
  });

  it("stops telling a listener once it unsubscribes", async () => {
    const { store } = await startedStore(seededThreads(1));
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    await store.refreshIndex();
    unsubscribe();
    await store.refreshIndex();
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
