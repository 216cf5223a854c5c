import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { AccountState } from "../../../interface/account/accountSession";
import type { LiveMessage } from "../../../interface/agent/types";
import { AppModel } from "../../../interface/model/appModel";
import type { ScreenOnView } from "../../../interface/model/appState";
import type {
  ConversationRecord,
  ConversationSummary,
  StoredMessage,
} from "../../../interface/threads/storeTypes";
import type { RunStatus } from "../../../protocol/sidecarLines";
import {
  FakeAccount,
  FakeAgent,
  FakeClock,
  FakeWindowHost,
  flush,
  startedStore,
} from "./appModelFakes";
import { FakeKvFile } from "../fakes/sessionFakes";

const token = "account-token";
let unexpected: string[];
const models: AppModel[] = [];

beforeEach(() => {
  unexpected = [];
});

afterEach(() => {
  for (const model of models.splice(0)) model.dispose();
  expect(unexpected).toEqual([]);
});

function stored(id: string, type: StoredMessage["type"], content: string): StoredMessage {
  return { id, type, content, timestamp: 1 };
}

/** A file holding threads "seed-1" (newest) … "seed-n", each with one question and one answer. */
function threadsFile(count: number, messages?: StoredMessage[]): FakeKvFile {
  const entries: Record<string, unknown> = {};
  const index: ConversationSummary[] = [];
  for (let n = 1; n <= count; n++) {
    const id = `seed-${n}`;
    const updatedAt = 10_000 - n;
    index.push({
      id,
      title: `title ${n}`,
      createdAt: 1,
      updatedAt,
      messageCount: 2,
      preview: "",
    });
    const record: ConversationRecord = {
      id,
      title: `title ${n}`,
      createdAt: 1,
      updatedAt,
      messages: messages ?? [
        stored(`user-${n}`, "user", `question ${n}`),
        stored(`msg-${n}`, "assistant", `answer ${n}`),
      ],
    };
    entries[`conv:${id}`] = record;
  }
  entries.index = index;
  return new FakeKvFile(entries);
}

interface SetUpOptions {
  file?: FakeKvFile;
  account?: Partial<AccountState>;
  agent?: FakeAgent;
}

async function setUp({
  file = new FakeKvFile({ index: [] }),
  account: change,
  agent = new FakeAgent(),
}: SetUpOptions = {}) {
  const clock = new FakeClock();
  const account = new FakeAccount();
  const host = new FakeWindowHost();
  const store = await startedStore(file, clock, unexpected);
  const model = new AppModel({ agent, store, account, host, now: clock.now });
  models.push(model);
  model.start();
  account.set({ token, loading: false, ...change });
  await flush();
  return { model, agent, account, host, store, file, clock };
}

type Harness = Awaited<ReturnType<typeof setUp>>;

function live(
  id: string,
  type: LiveMessage["type"],
  content: string,
  toolName?: string,
): LiveMessage {
  return toolName ? { id, type, content, toolName } : { id, type, content };
}

function recordIn(file: FakeKvFile, id: string): ConversationRecord {
  return file.data.get(`conv:${id}`) as ConversationRecord;
}

const approval = { permissionId: "p-1", toolName: "Bash", toolInput: { command: "ls" } };

describe("screen on view", () => {
  it.each([
    ["while the token is looked up", { loading: true, token: null }, () => {}, "loading"],
    [
      "loading stands before any navigation",
      { loading: true, token: null },
      (h: Harness) => h.model.showSettings(),
      "loading",
    ],
    ["signed out", { token: null }, () => {}, "welcome"],
    ["signed out, waiting for the browser", { token: null, waiting: true }, () => {}, "welcome"],
    ["signed in", {}, () => {}, "home"],
    ["settings", {}, (h: Harness) => h.model.showSettings(), "settings"],
    ["all threads", {}, (h: Harness) => h.model.showAllThreads(), "all-conversations"],
    ["an opened thread", {}, (h: Harness) => h.model.openThread("seed-1"), "conversation"],
    ["a thread that is gone stays home", {}, (h: Harness) => h.model.openThread("gone"), "home"],
    ["back from settings", {}, (h: Harness) => (h.model.showSettings(), h.model.back()), "home"],
    [
      "signed out from settings, then signed in again",
      {},
      async (h: Harness) => {
        h.model.showSettings();
        await h.model.signOut();
        h.account.set({ token: "new-token" });
      },
      "home",
    ],
  ] as [string, Partial<AccountState>, (h: Harness) => unknown, ScreenOnView][])(
    "%s",
    async (_name, account, act, expected) => {
      const h = await setUp({ file: threadsFile(2), account });
      await act(h);
      await flush();
      expect(h.model.state.onView).toBe(expected);
    },
  );

  it("signing out shows the welcome screen with the navigation back at home", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    await h.model.signOut();
    expect(h.model.state.onView).toBe("welcome");
    expect(h.model.state.screen).toEqual({ screen: "home" });
  });

  it("an open thread is the displayed thread with its history and title", async () => {
    const h = await setUp({ file: threadsFile(2) });
    await h.model.openThread("seed-2");
    const { screen, activeThreadId, thread, history } = h.model.state;
    expect(screen).toEqual({ screen: "conversation", conversationId: "seed-2" });
    expect(activeThreadId).toBe("seed-2");
    expect(thread?.title).toBe("title 2");
    expect(history.map((message) => message.content)).toEqual(["question 2", "answer 2"]);
  });

  it("a thread missing from the index is titled thread", async () => {
    const file = threadsFile(1);
    file.data.set("conv:unlisted", {
      id: "unlisted",
      title: "x",
      createdAt: 1,
      updatedAt: 1,
      messages: [],
    });
    const h = await setUp({ file });
    await h.model.openThread("unlisted");
    expect(h.model.state.thread?.title).toBe("thread");
  });
});

describe("window height", () => {
  it.each([
    ["home without threads", 0, {}, () => {}, 72],
    ["home with one thread", 1, {}, () => {}, 90],
    ["home with three threads", 3, {}, () => {}, 202],
    ["home with four threads", 4, {}, () => {}, 238],
    ["signed out", 4, { token: null }, () => {}, 200],
    ["waiting for the browser", 4, { token: null, waiting: true }, () => {}, 232],
    ["settings", 2, {}, (h: Harness) => h.model.showSettings(), 500],
    ["a thread", 2, {}, (h: Harness) => h.model.openThread("seed-1"), 500],
    ["all threads", 2, {}, (h: Harness) => h.model.showAllThreads(), 520],
    ["five files on the home bar", 0, {}, (h: Harness) => h.model.setAttachedFileCount(5), 144],
    ["an open slash menu on home", 0, {}, (h: Harness) => h.model.setSlashMenuHeight(166), 238],
    [
      "four files in a thread",
      1,
      {},
      async (h: Harness) => {
        await h.model.openThread("seed-1");
        h.model.setAttachedFileCount(4);
      },
      536,
    ],
  ] as [string, number, Partial<AccountState>, (h: Harness) => unknown, number][])(
    "%s: %i threads",
    async (_name, threads, account, act, expected) => {
      const h = await setUp({ file: threadsFile(threads), account });
      await act(h);
      await flush();
      expect(h.model.state.windowHeight).toBe(expected);
      expect(h.host.heights.at(-1)).toBe(expected);
    },
  );

  it("is sent at start and again only when it changes", async () => {
    const h = await setUp({ file: threadsFile(1), account: { loading: true, token: null } });
    expect(h.host.heights).toEqual([90]);
    h.account.set({ loading: false });
    h.account.set({ token });
    h.model.showSettings();
    h.model.openThread("seed-1");
    await flush();
    expect(h.host.heights).toEqual([90, 200, 90, 500]);
  });

  it("grows with the threads the store adds", async () => {
    const h = await setUp();
    await h.model.submit("first", []);
    h.model.back();
    await flush();
    expect(h.host.heights).toEqual([72, 500, 90]);
  });

  it("drops the file and menu allowances when another screen comes, whose bar starts empty", async () => {
    const h = await setUp();
    h.model.setAttachedFileCount(2);
    h.model.setSlashMenuHeight(100);
    h.model.showSettings();
    expect(h.model.state).toMatchObject({ attachedFileCount: 0, slashMenuHeight: 0 });
    h.model.back();
    expect(h.host.heights).toEqual([72, 108, 208, 500, 72]);
  });

  it("a failing host is ignored", async () => {
    const h = await setUp();
    h.host.failing = true;
    h.model.showAllThreads();
    await flush();
    expect(h.model.state.windowHeight).toBe(520);
  });
});

describe("Escape", () => {
  type Case = [
    string,
    (h: Harness) => unknown,
    Partial<AccountState>,
    { handled: boolean; hides: number; aborted: string[]; screen: string },
  ];
  const running = (h: Harness) => h.agent.update("seed-2", { status: "tool_use" });
  it.each<Case>([
    [
      "loading: hides",
      () => {},
      { loading: true, token: null },
      { handled: true, hides: 1, aborted: [], screen: "home" },
    ],
    [
      "welcome: hides",
      () => {},
      { token: null },
      { handled: true, hides: 1, aborted: [], screen: "home" },
    ],
    ["home: hides", () => {}, {}, { handled: true, hides: 1, aborted: [], screen: "home" }],
    [
      "home: stops every run, then hides",
      running,
      {},
      { handled: true, hides: 1, aborted: ["seed-2"], screen: "home" },
    ],
    [
      "home while the followed thread waits for approval: nothing",
      async (h) => {
        await h.model.openThread("seed-1");
        h.agent.update("seed-1", { status: "awaiting_permission", pendingApproval: approval });
        h.model.back();
      },
      {},
      { handled: false, hides: 0, aborted: [], screen: "home" },
    ],
    [
      "a thread at work: stops it and stays",
      async (h) => {
        await h.model.openThread("seed-1");
        h.agent.update("seed-1", { status: "thinking" });
      },
      {},
      { handled: true, hides: 0, aborted: ["seed-1"], screen: "conversation" },
    ],
    [
      "a thread at rest: back home",
      async (h) => {
        await h.model.openThread("seed-1");
        h.agent.update("seed-1", { status: "done" });
      },
      {},
      { handled: true, hides: 0, aborted: [], screen: "home" },
    ],
    [
      "a thread waiting for approval: nothing",
      async (h) => {
        await h.model.openThread("seed-1");
        h.agent.update("seed-1", { status: "awaiting_permission", pendingApproval: approval });
      },
      {},
      { handled: false, hides: 0, aborted: [], screen: "conversation" },
    ],
    [
      "settings: back home",
      (h) => h.model.showSettings(),
      {},
      { handled: true, hides: 0, aborted: [], screen: "home" },
    ],
    [
      "all threads: back home",
      (h) => h.model.showAllThreads(),
      {},
      { handled: true, hides: 0, aborted: [], screen: "home" },
    ],
  ])("%s", async (_name, arrange, account, expected) => {
    const h = await setUp({ file: threadsFile(2), account });
    await arrange(h);
    const handled = h.model.escape();
    await flush();
    expect({
      handled,
      hides: h.host.hides,
      aborted: h.agent.aborted,
      screen: h.model.state.screen.screen,
    }).toEqual(expected);
  });

  it("the first Escape stops a thinking thread, the next one goes back", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    h.agent.update("seed-1", { status: "thinking" });
    h.model.escape();
    expect(h.model.state.onView).toBe("conversation");
    h.agent.update("seed-1", { status: "done" });
    h.model.escape();
    expect(h.model.state.onView).toBe("home");
    expect(h.agent.aborted).toEqual(["seed-1"]);
  });
});

describe("focus gained", () => {
  it.each([
    ["long after a drag, settings resets", "settings", 1500, false, "home"],
    ["just inside the drag grace, settings stays", "settings", 1499, false, "settings"],
    [
      "inside the drag grace, all threads stays",
      "all-conversations",
      10,
      false,
      "all-conversations",
    ],
    ["all threads with a run going stays", "all-conversations", 5000, true, "all-conversations"],
    ["all threads with no run resets", "all-conversations", 5000, false, "home"],
    ["a thread never changes", "conversation", 5000, false, "conversation"],
  ])("%s", async (_name, screen, sinceDrag, otherRuns, expected) => {
    const h = await setUp({ file: threadsFile(2) });
    if (screen === "settings") h.model.showSettings();
    if (screen === "all-conversations") h.model.showAllThreads();
    if (screen === "conversation") await h.model.openThread("seed-1");
    if (otherRuns) h.agent.update("seed-2", { status: "thinking" });
    h.host.drag.emit({ type: "over" });
    h.clock.advance(sinceDrag);
    h.host.focus.emit({ focused: true });
    expect(h.model.state.screen.screen).toBe(expected);
  });

  it("every kind of drag event starts the grace", async () => {
    const h = await setUp();
    for (const type of ["enter", "over", "drop", "leave"] as const) {
      h.model.showSettings();
      h.clock.advance(10_000);
      h.host.drag.emit({ type, paths: type === "drop" ? ["/a"] : undefined });
      h.clock.advance(1000);
      h.host.focus.emit({ focused: true });
      expect(h.model.state.screen.screen).toBe("settings");
    }
  });

  it("resets to home, lets the active thread go and keeps its agent state", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    h.agent.update("seed-1", { status: "tool_use" });
    h.model.back();
    h.model.showSettings();
    h.agent.update("seed-1", { status: "done" });
    h.host.focus.emit({ focused: true });
    expect(h.model.state).toMatchObject({
      screen: { screen: "home" },
      activeThreadId: null,
      thread: null,
    });
    expect(h.agent.cleared).toEqual([]);
  });

  it("asks the agent for a session started ahead each time, on any screen, when signed in", async () => {
    const h = await setUp({ file: threadsFile(1), account: { token: null } });
    h.host.focus.emit({ focused: true });
    h.account.set({ token });
    await h.model.openThread("seed-1");
    h.host.focus.emit({ focused: false });
    h.host.focus.emit({ focused: true });
    h.host.drag.emit({ type: "enter", paths: ["/a"] });
    h.host.focus.emit({ focused: true });
    expect(h.agent.prewarmed).toEqual([token, token]);
  });

  it("reloads the index, and losing focus does nothing", async () => {
    const h = await setUp({ file: threadsFile(1) });
    h.model.showSettings();
    h.file.data.set("index", []);
    h.host.focus.emit({ focused: false });
    await flush();
    expect(h.model.state.conversations).toHaveLength(1);
    expect(h.model.state.screen.screen).toBe("settings");
    h.host.focus.emit({ focused: true });
    await flush();
    expect(h.model.state.conversations).toHaveLength(0);
  });
});

describe("submit", () => {
  it("from home creates a thread, stores the request and sends it", async () => {
    const h = await setUp();
    h.clock.time = 5000;
    await h.model.submit("what is in this?", ["/tmp/shot.png"]);
    expect(h.model.state).toMatchObject({
      screen: { screen: "conversation", conversationId: "thread-1" },
      activeThreadId: "thread-1",
    });
    expect(recordIn(h.file, "thread-1")).toMatchObject({
      title: "what is in this?",
      messages: [
        {
          id: "user-5000",
          type: "user",
          content: "what is in this?",
          files: ["/tmp/shot.png"],
          timestamp: 5000,
        },
      ],
    });
    expect(h.model.state.history).toEqual(recordIn(h.file, "thread-1").messages);
    expect(h.agent.submitted).toEqual([
      {
        id: "thread-1",
        prompt:
          "I've attached the following screenshot. Use the Read tool to view the image:\n- /tmp/shot.png\n\nwhat is in this?",
        token,
      },
    ]);
  });

  it("with only a file titles the thread by its path, cut to 80", async () => {
    const h = await setUp();
    const path = `/home/ada/${"deep/".repeat(20)}report.pdf`;
    await h.model.submit("", [path]);
    expect(recordIn(h.file, "thread-1").title).toBe(path.slice(0, 80));
    expect(recordIn(h.file, "thread-1").messages[0]).toMatchObject({ content: "", files: [path] });
    expect(h.agent.submitted[0]!.prompt).toBe(
      `I've attached the following files for reference. Use the Read tool to read them:\n- ${path}`,
    );
  });

  it("a request without files stores no file list", async () => {
    const h = await setUp();
    await h.model.submit("hello", []);
    expect(recordIn(h.file, "thread-1").messages[0]).not.toHaveProperty("files");
  });

  it("does nothing while signed out", async () => {
    const h = await setUp({ account: { token: null } });
    await h.model.submit("hello", []);
    expect(h.file.callsOf("set")).toEqual([]);
    expect(h.agent.submitted).toEqual([]);
  });

  it("sends nothing when the thread cannot be created", async () => {
    const h = await setUp();
    h.file.failing.add("set");
    await h.model.submit("hello", []);
    expect(h.agent.submitted).toEqual([]);
    expect(h.model.state.screen.screen).toBe("home");
  });

  it("a follow-up in a live session sends only the new prompt", async () => {
    const h = await setUp();
    await h.model.submit("first", []);
    h.agent.addMessages("thread-1", live("msg-1", "assistant", "an answer"));
    h.agent.update("thread-1", { status: "done" });
    await h.model.submit("second", []);
    expect(h.agent.submitted.map((sent) => sent.prompt)).toEqual(["first", "second"]);
    expect(h.model.state.history.map((message) => message.content)).toEqual([
      "first",
      "an answer",
      "second",
    ]);
  });

  it("a follow-up in a thread reopened after a restart carries the conversation", async () => {
    const first = await setUp();
    await first.model.submit("first question", []);
    first.agent.addMessages(
      "thread-1",
      live("msg-1", "assistant", "first answer"),
      live("tool-1", "tool_use", "{}", "Read"),
    );
    first.agent.update("thread-1", { status: "done" });
    await flush();
    first.model.dispose();

    // A new run of the program over the same file; the agent knows no session.
    const h = await setUp({ file: first.file });
    await h.model.openThread("thread-1");
    await h.model.submit("and then?", []);
    expect(h.agent.submitted).toEqual([
      {
        id: "thread-1",
        prompt: [
          "Here is our conversation so far:",
          "",
          "Human: first question",
          "Assistant: first answer",
          "",
          "Human: and then?",
          "",
          "Continue the conversation. Respond to the latest message above, using the conversation history for context.",
        ].join("\n"),
        token,
      },
    ]);
    expect(h.model.state.thread?.truncationIndex).toBeNull();
  });

  it("marks where a trimmed history starts, and the next submit sets it again", async () => {
    const long = "x".repeat(100_000);
    const file = threadsFile(1, [
      stored("user-1", "user", long),
      stored("msg-1", "assistant", long),
      stored("user-2", "user", "short"),
      stored("msg-2", "assistant", "short answer"),
    ]);
    const h = await setUp({ file });
    await h.model.openThread("seed-1");
    await h.model.submit("more", []);
    expect(h.model.state.thread?.truncationIndex).toBe(1);
    expect(h.agent.submitted[0]!.prompt).toContain(
      "[Earlier messages in this conversation were omitted for length.]",
    );
    h.agent.update("seed-1", { status: "done" });
    await h.model.submit("again", []);
    expect(h.model.state.thread?.truncationIndex).toBeNull();
  });

  it("a reply on a thread's screen continues that thread", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    h.agent.liveSessions.add("seed-1");
    await h.model.submit("reply", []);
    expect(h.agent.submitted).toEqual([{ id: "seed-1", prompt: "reply", token }]);
    expect(h.file.data.has("conv:thread-1")).toBe(false);
  });
});

describe("back", () => {
  it.each([
    ["done", true],
    ["idle", true],
    ["thinking", false],
    ["tool_use", false],
    ["awaiting_permission", false],
  ] as [RunStatus, boolean][])(
    "from a thread whose status is %s: cleared %s",
    async (status, cleared) => {
      const h = await setUp({ file: threadsFile(1) });
      await h.model.openThread("seed-1");
      h.agent.update("seed-1", { status });
      h.model.back();
      expect(h.agent.cleared).toEqual(cleared ? ["seed-1"] : []);
      expect(h.model.state).toMatchObject({
        screen: { screen: "home" },
        history: [],
        activeThreadId: cleared ? null : "seed-1",
      });
    },
  );

  it("keeps storing a running thread's messages after going home", async () => {
    const h = await setUp();
    await h.model.submit("start", []);
    h.model.back();
    h.agent.addMessages("thread-1", live("msg-9", "assistant", "later"));
    h.agent.update("thread-1", { status: "done" });
    h.agent.addMessages("thread-1", live("err-9", "error", "late"));
    await flush();
    expect(recordIn(h.file, "thread-1").messages.map((message) => message.content)).toEqual([
      "start",
      "later",
      "late",
    ]);
  });

  it("reloads the index", async () => {
    const h = await setUp({ file: threadsFile(2) });
    h.model.showAllThreads();
    h.file.data.set("index", []);
    h.model.back();
    await flush();
    expect(h.model.state.conversations).toEqual([]);
  });
});

describe("storing live messages", () => {
  it("hands each message to the store once, as it arrives", async () => {
    const h = await setUp();
    await h.model.submit("go", []);
    h.clock.time = 7000;
    h.agent.addMessages(
      "thread-1",
      live("msg-1", "assistant", "looking"),
      live("tool-1", "tool_use", '{"file":"a"}', "Read"),
    );
    h.agent.update("thread-1", { status: "tool_use" });
    h.agent.addMessages("thread-1", live("msg-2", "assistant", "found it"));
    h.agent.update("thread-1", { status: "done" });
    await flush();
    expect(recordIn(h.file, "thread-1").messages.slice(1)).toEqual([
      { id: "msg-1", type: "assistant", content: "looking", timestamp: 7000 },
      {
        id: "tool-1",
        type: "tool_use",
        content: '{"file":"a"}',
        toolName: "Read",
        timestamp: 7000,
      },
      { id: "msg-2", type: "assistant", content: "found it", timestamp: 7000 },
    ]);
  });

  it("stores runs of threads that are not on view, but not a finished one left behind", async () => {
    const h = await setUp({ file: threadsFile(2) });
    h.agent.update("seed-2", { status: "thinking" });
    h.agent.addMessages("seed-2", live("msg-a", "assistant", "background work"));
    h.agent.update("seed-2", { status: "done" });
    h.agent.addMessages("seed-2", live("msg-b", "assistant", "after the end"));
    await flush();
    expect(recordIn(h.file, "seed-2").messages.map((message) => message.id)).toEqual([
      "user-2",
      "msg-2",
      "msg-a",
    ]);
  });

  it("a reopened thread's run draws only the messages its history lacks", async () => {
    const h = await setUp({ file: threadsFile(1) });
    h.agent.update("seed-1", { status: "thinking" });
    h.agent.addMessages("seed-1", live("msg-s", "assistant", "stored already"));
    await flush();
    await h.model.openThread("seed-1");
    h.agent.addMessages("seed-1", live("msg-t", "assistant", "new"));
    expect(h.model.state.history.map((message) => message.id)).toContain("msg-s");
    expect(h.model.state.thread?.liveMessages.map((message) => message.id)).toEqual(["msg-t"]);
    expect(h.model.state.thread?.query.messages).toHaveLength(2);
  });
});

describe("on the way out", () => {
  it("hands the store what it has not had, and is ready once the store has written it", async () => {
    const h = await setUp();
    await h.model.submit("go", []);
    await flush();
    // Arrived, but not yet announced to anyone: the host asks in the same turn.
    h.agent.queries = new Map(h.agent.queries).set("thread-1", {
      ...h.agent.getQueryState("thread-1"),
      status: "done",
      messages: [live("msg-1", "assistant", "the last answer")],
    });
    const storedWhenReady: string[][] = [];
    h.host.onReady = () =>
      storedWhenReady.push(recordIn(h.file, "thread-1").messages.map((message) => message.id));
    h.host.exit.emit(null);
    expect(storedWhenReady).toEqual([]);
    await flush();
    expect(storedWhenReady).toEqual([[expect.stringMatching(/^user-/), "msg-1"]]);
  });

  it("is ready at once with nothing to hand over, also when the host refuses the answer", async () => {
    const h = await setUp();
    let ready = 0;
    h.host.onReady = () => (ready += 1);
    h.host.failing = true;
    h.host.exit.emit(null);
    await flush();
    expect(ready).toBe(1);
    expect(h.file.callsOf("set")).toEqual([]);
  });
});

describe("screenshot captured", () => {
  it("brings home with the picture to attach and leaves the running thread alone", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    h.agent.update("seed-1", { status: "thinking" });
    h.host.screenshot.emit({ path: "/tmp/kestul-shot-1.png", appName: null });
    h.host.screenshot.emit({ path: "/tmp/kestul-shot-2.png", appName: "Terminal" });
    expect(h.model.state).toMatchObject({
      screen: { screen: "home" },
      history: [],
      activeThreadId: null,
      seedFiles: ["/tmp/kestul-shot-2.png"],
    });
    expect(h.agent.aborted).toEqual([]);
    expect(h.agent.cleared).toEqual([]);
    h.model.seedsConsumed();
    expect(h.model.state.seedFiles).toEqual([]);
  });

  it("one taken while signed out waits for the home screen after sign-in", async () => {
    const h = await setUp({ account: { token: null } });
    h.host.screenshot.emit({ path: "/tmp/shot.png", appName: null });
    expect(h.model.state.onView).toBe("welcome");
    h.account.set({ token });
    expect(h.model.state).toMatchObject({ onView: "home", seedFiles: ["/tmp/shot.png"] });
  });
});

describe("pin", () => {
  it("flips the flag and tells the host, which may fail", async () => {
    const h = await setUp();
    h.model.togglePin();
    h.host.failing = true;
    h.model.togglePin();
    h.model.togglePin();
    await flush();
    expect(h.host.pinned).toEqual([true, false, true]);
    expect(h.model.state.pinned).toBe(true);
  });
});

describe("the agent's command list", () => {
  it("is asked for when a token is known and the list is empty", async () => {
    const h = await setUp({ account: { token: null } });
    expect(h.agent.warmed).toEqual([]);
    h.account.set({ token });
    h.model.showSettings();
    expect(h.agent.warmed).toEqual([token]);
    h.agent.setCommands([{ name: "review", description: "" }]);
    h.account.set({ token: "other" });
    expect(h.agent.warmed).toEqual([token]);
    h.agent.setCommands([]);
    expect(h.agent.warmed).toEqual([token, "other"]);
    expect(h.model.state.availableCommands).toEqual([]);
  });
});

describe("state hand-out", () => {
  it("is frozen, unchanged when nothing changed, and keeps the parts that did not change", async () => {
    const h = await setUp({ file: threadsFile(2) });
    const before = h.model.state;
    let notified = 0;
    h.model.subscribe(() => notified++);
    h.model.setAttachedFileCount(0);
    h.model.seedsConsumed();
    expect(h.model.state).toBe(before);
    expect(notified).toBe(0);
    h.model.showSettings();
    const after = h.model.state;
    expect(notified).toBe(1);
    expect(Object.isFrozen(after)).toBe(true);
    expect(after).not.toBe(before);
    expect(after.conversations).toBe(before.conversations);
    expect(after.queries).toBe(before.queries);
    expect(after.activeQueryIds).toBe(before.activeQueryIds);
  });

  it("keeps the displayed thread while only another thread changes", async () => {
    const h = await setUp({ file: threadsFile(2) });
    await h.model.openThread("seed-1");
    const thread = h.model.state.thread;
    h.agent.update("seed-2", { status: "thinking" });
    expect(h.model.state.thread).toBe(thread);
    h.agent.update("seed-1", { status: "thinking" });
    expect(h.model.state.thread).toMatchObject({ id: "seed-1", busy: true });
  });
});

describe("account and store operations", () => {
  it("pass through to the account and the store", async () => {
    const h = await setUp({ file: threadsFile(2), account: { token: null } });
    await h.model.beginSignIn();
    expect(h.model.state.waitingForBrowser).toBe(true);
    h.model.cancelSignIn();
    h.account.set({ token });
    expect(await h.model.signOutEverywhere()).toBe(2);
    await h.model.deleteAllConversations();
    expect(h.model.state.conversations).toEqual([]);
    expect(h.account.calls).toEqual(["beginSignIn", "cancelSignIn", "signOutEverywhere"]);
  });

  it("passes the approval card's decision on", async () => {
    const h = await setUp();
    await h.model.respondToPermission("t", "p-1", "allow_thread");
    expect(h.agent.responses).toEqual([["t", "p-1", "allow_thread"]]);
  });
});

describe("dispose", () => {
  it("stops listening to the host", async () => {
    const h = await setUp();
    expect(h.host.focus.listening).toBe(1);
    h.model.dispose();
    expect([h.host.focus.listening, h.host.screenshot.listening, h.host.drag.listening]).toEqual([
      0, 0, 0,
    ]);
  });
});

describe("what is said to a screen reader", () => {
  const said = (h: Harness) => h.model.state.announcements.map((sentence) => sentence.text);

  it("follows the run of the thread on view, from its start to its answer", async () => {
    const h = await setUp({ file: threadsFile(2) });
    await h.model.openThread("seed-1");
    expect(said(h)).toEqual([]);
    h.agent.update("seed-1", { status: "thinking" });
    h.agent.addMessages("seed-1", live("msg-9", "assistant", "the answer"));
    h.agent.update("seed-1", { status: "done" });
    expect(said(h)).toEqual(["the agent is working", "answer ready"]);
  });

  it("says nothing of another thread's run, nor of a thread that comes on view mid-run", async () => {
    const h = await setUp({ file: threadsFile(2) });
    h.agent.update("seed-2", { status: "thinking" });
    await h.model.openThread("seed-1");
    h.agent.update("seed-2", { status: "done" });
    await h.model.openThread("seed-2");
    expect(said(h)).toEqual([]);
  });

  it("says a decision once the card has gone, before what the run does next", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    h.agent.update("seed-1", { status: "awaiting_permission", pendingApproval: approval });
    expect(h.model.state.announcements.at(-1)).toMatchObject({
      text: "approval needed: run a shell command",
      urgency: "assertive",
    });
    // The agent's answer to the decision can come before the card is taken away.
    h.agent.running = false;
    const decided = h.model.respondToPermission("seed-1", "p-1", "deny");
    h.agent.update("seed-1", { status: "done", pendingApproval: null });
    await decided;
    expect(said(h).slice(-2)).toEqual(["denied", "the agent stopped: no answer"]);
  });

  it("says the same decision twice as two sentences", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    h.agent.update("seed-1", { status: "awaiting_permission", pendingApproval: approval });
    await h.model.respondToPermission("seed-1", "p-1", "allow_once");
    h.agent.update("seed-1", { pendingApproval: { ...approval, permissionId: "p-2" } });
    await h.model.respondToPermission("seed-1", "p-2", "allow_once");
    const decisions = h.model.state.announcements.filter(({ urgency }) => urgency === "polite");
    expect(decisions.map(({ text }) => text)).toEqual(["allowed once", "allowed once"]);
    expect(decisions[0]?.serial).not.toBe(decisions[1]?.serial);
  });

  it("says no decision that did not reach the agent", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    h.agent.update("seed-1", { status: "awaiting_permission", pendingApproval: approval });
    h.agent.running = false;
    await h.model.respondToPermission("seed-1", "p-1", "deny");
    h.agent.addMessages("seed-1", live("msg-9", "assistant", "still waiting"));
    expect(said(h)).toEqual(["approval needed: run a shell command"]);
  });

  it("keeps the latest few sentences only", async () => {
    const h = await setUp({ file: threadsFile(1) });
    await h.model.openThread("seed-1");
    for (let run = 0; run < 3; run++) {
      h.agent.update("seed-1", { status: "thinking", messages: [] });
      h.agent.update("seed-1", { status: "idle" });
    }
    expect(said(h)).toEqual([
      "the agent stopped: cancelled",
      "the agent is working",
      "the agent stopped: cancelled",
    ]);
  });

  it("says once that the browser sign-in is awaited, each time it starts", async () => {
    const h = await setUp({ account: { token: null } });
    await h.model.beginSignIn();
    h.model.togglePin();
    expect(said(h)).toEqual(["waiting for the browser sign-in"]);
    h.model.cancelSignIn();
    await h.model.beginSignIn();
    expect(said(h)).toEqual(["waiting for the browser sign-in", "waiting for the browser sign-in"]);
  });
});
