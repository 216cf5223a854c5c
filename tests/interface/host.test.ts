import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as host from "../../interface/host";
import { captureConsole, FakeHost } from "./fakes/fakeHost";
import { settle } from "../lib/settle";

const fake = FakeHost.install();

beforeEach(() => {
  fake.reset();
  captureConsole();
});

afterEach(() => {
  expect(fake.unexpected).toEqual([]);
  vi.restoreAllMocks();
});

describe("invoke", () => {
  it.each([
    ["null", null],
    ["a text", "hello"],
    ["a number", 42],
    ["an object", { width: 680, nested: [1, "two"] }],
    ["a list", ["a", "b"]],
  ])("answers %s parsed from the host's JSON text", async (_, value) => {
    fake.answer("secret_get", value);
    await expect(host.invoke("secret_get", { key: "k" })).resolves.toEqual(value);
    expect(fake.calls).toEqual([{ cmd: "secret_get", args: { key: "k" } }]);
  });

  it.each([
    ["an Error", () => Promise.reject(new Error("Command secret_get not allowed"))],
    ["a plain text", () => Promise.reject("Command secret_get not allowed")],
  ])("turns a rejection with %s into an Error carrying the host's text", async (_, reject) => {
    fake.on("secret_get", reject);
    const failure = await host.invoke("secret_get", { key: "k" }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("Command secret_get not allowed");
  });
});

describe("typed commands", () => {
  const cases: [string, () => Promise<unknown>, string, object, unknown][] = [
    ["resizeWindow", () => host.resizeWindow(96), "resize_window", { height: 96 }, null],
    ["setPinned", () => host.setPinned(true), "set_pinned", { pinned: true }, null],
    [
      "setTrayStatus",
      () => host.setTrayStatus("tool_use"),
      "set_tray_status",
      { status: "tool_use" },
      null,
    ],
    [
      "notificationPermissionState",
      () => host.notificationPermissionState(),
      "notification|permission_state",
      {},
      "denied",
    ],
    [
      "isNotificationPermissionGranted",
      () => host.isNotificationPermissionGranted(),
      "notification|is_permission_granted",
      {},
      true,
    ],
    [
      "requestNotificationPermission",
      () => host.requestNotificationPermission(),
      "notification|request_permission",
      {},
      "granted",
    ],
    [
      "sendNotification",
      () => host.sendNotification("kestul", "done"),
      "notification|notify",
      { title: "kestul", body: "done" },
      null,
    ],
    [
      "secretGet",
      () => host.secretGet("session_token"),
      "secret_get",
      { key: "session_token" },
      "tok",
    ],
    ["secretSet", () => host.secretSet("k", "v"), "secret_set", { key: "k", value: "v" }, null],
    ["secretDelete", () => host.secretDelete("k"), "secret_delete", { key: "k" }, null],
    [
      "localLlmAvailability",
      () => host.localLlmAvailability(),
      "local_llm_availability",
      {},
      "model_not_ready",
    ],
    [
      "localLlmGenerate",
      () => host.localLlmGenerate("hi"),
      "local_llm_generate",
      { prompt: "hi" },
      "hello",
    ],
    ["hideWindow", () => host.hideWindow(), "window|hide", {}, null],
    ["isWindowVisible", () => host.isWindowVisible(), "window|is_visible", {}, true],
    ["isWindowFocused", () => host.isWindowFocused(), "window|is_focused", {}, false],
    [
      "windowInnerSize",
      () => host.windowInnerSize(),
      "window|inner_size",
      {},
      { width: 1360, height: 144 },
    ],
    [
      "windowOuterSize",
      () => host.windowOuterSize(),
      "window|outer_size",
      {},
      { width: 1360, height: 144 },
    ],
    [
      "windowOuterPosition",
      () => host.windowOuterPosition(),
      "window|outer_position",
      {},
      { x: 10, y: 20 },
    ],
    ["windowScaleFactor", () => host.windowScaleFactor(), "window|scale_factor", {}, 2],
    [
      "currentMonitor",
      () => host.currentMonitor(),
      "window|current_monitor",
      {},
      { name: "X", position: { x: 0, y: 0 }, size: { width: 3840, height: 2160 }, scaleFactor: 2 },
    ],
    [
      "emitTo",
      () => host.emitTo("main", "ping", { n: 1 }),
      "event|emit_to",
      { target: "main", event: "ping", payload: { n: 1 } },
      null,
    ],
    ["resourceDir", () => host.resourceDir(), "path|resource_dir", {}, "/opt/kestul"],
    [
      "resolveResource",
      () => host.resolveResource("resources/a"),
      "path|resolve_resource",
      { path: "resources/a" },
      "/opt/kestul/resources/a",
    ],
    ["homeDir", () => host.homeDir(), "path|home_dir", {}, "/home/ada"],
    [
      "writeProcess",
      () => host.writeProcess(7, "line\n"),
      "process|write",
      { pid: 7, data: "line\n" },
      null,
    ],
    ["killProcess", () => host.killProcess(7), "process|kill", { pid: 7 }, null],
    [
      "openUrl",
      () => host.openUrl("https://example.org/x"),
      "shell|open",
      { url: "https://example.org/x" },
      null,
    ],
    [
      "deepLinkCurrent",
      () => host.deepLinkCurrent(),
      "deep-link|get_current",
      {},
      ["kestul://open?x=1"],
    ],
    ["storeLoad", () => host.storeLoad("c.json"), "store|load", { path: "c.json" }, null],
    [
      "storeHas",
      () => host.storeHas("c.json", "k"),
      "store|has",
      { path: "c.json", key: "k" },
      true,
    ],
    [
      "storeDelete",
      () => host.storeDelete("c.json", "k"),
      "store|delete",
      { path: "c.json", key: "k" },
      false,
    ],
    ["storeClear", () => host.storeClear("c.json"), "store|clear", { path: "c.json" }, null],
    ["storeReset", () => host.storeReset("c.json"), "store|reset", { path: "c.json" }, null],
    ["storeKeys", () => host.storeKeys("c.json"), "store|keys", { path: "c.json" }, ["index"]],
    ["storeValues", () => host.storeValues("c.json"), "store|values", { path: "c.json" }, [[]]],
    [
      "storeEntries",
      () => host.storeEntries("c.json"),
      "store|entries",
      { path: "c.json" },
      [["index", []]],
    ],
    ["storeLength", () => host.storeLength("c.json"), "store|length", { path: "c.json" }, 1],
    ["storeSave", () => host.storeSave("c.json"), "store|save", { path: "c.json" }, null],
    ["storeReload", () => host.storeReload("c.json"), "store|reload", { path: "c.json" }, null],
  ];

  it.each(cases)(
    "%s calls the host's command and yields its answer",
    async (_, call, cmd, args, answer) => {
      fake.answer(cmd, answer);
      const result = await call();
      expect(fake.calls).toEqual([{ cmd, args }]);
      expect(result ?? null).toEqual(answer);
    },
  );

  it.each([
    ["an object", { id: "a", messages: [{ content: 'say "}}" and é, 😀, \u2028' }] }],
    ["a text", "plain"],
    ["null", null],
  ])("store values travel as JSON text: %s", async (_, value) => {
    fake.on("store|set", () => null).answer("store|get", value);
    const sent = await host.storeSet("c.json", "k", value);
    expect(JSON.parse(sent)).toEqual(value);
    const read = await host.storeGetJson("c.json", "k");
    expect(JSON.parse(read)).toEqual(value);
    expect(fake.calls).toEqual([
      { cmd: "store|set", args: { path: "c.json", key: "k", value } },
      { cmd: "store|get", args: { path: "c.json", key: "k" } },
    ]);
  });

  it("stores a missing value as null", async () => {
    fake.on("store|set", () => null);
    expect(await host.storeSet("c.json", "k", undefined)).toBe("null");
    expect(fake.calls).toEqual([
      { cmd: "store|set", args: { path: "c.json", key: "k", value: null } },
    ]);
  });

  it("lists exactly the names its functions call", () => {
    // The event and process names are reached through listen, emit and spawnProcess.
    const called = new Set([
      ...cases.map(([, , cmd]) => cmd),
      "store|get",
      "store|set",
      "event|listen",
      "event|unlisten",
      "event|emit",
      "process|spawn",
    ]);
    expect([...host.commandNames].sort()).toEqual([...called].sort());
  });
});

describe("events", () => {
  it("tells the host about the first handler of a name and the last one leaving", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await host.listen("ping", first);
    const stopSecond = await host.listen("ping", second);
    expect(fake.argsOf("event|listen")).toEqual([{ event: "ping" }]);

    fake.deliver("ping", { n: 1 });
    expect(first).toHaveBeenCalledWith({ n: 1 });
    expect(second).toHaveBeenCalledWith({ n: 1 });

    stopFirst();
    await settle();
    expect(fake.argsOf("event|unlisten")).toEqual([]);
    fake.deliver("ping", { n: 2 });
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);

    stopSecond();
    await settle();
    expect(fake.argsOf("event|unlisten")).toEqual([{ event: "ping" }]);
    expect(fake.listening("ping")).toBe(0);
  });

  it("hands a batch to the handlers of each name in order, past a failing handler", async () => {
    const seen: string[] = [];
    const stops = await Promise.all([
      host.listen<string>("a", (payload) => seen.push(`a:${payload}`)),
      host.listen<string>("a", () => {
        throw new Error("broken handler");
      }),
      host.listen<string>("a", (payload) => seen.push(`a2:${payload}`)),
      host.listen<string>("b", (payload) => seen.push(`b:${payload}`)),
    ]);
    globalThis.__kestulHost.deliver([
      { event: "a", payload: "1" },
      { event: "c", payload: "x" },
      { event: "b", payload: "2" },
      { event: "a", payload: "3" },
    ]);
    expect(seen).toEqual(["a:1", "a2:1", "b:2", "a:3", "a2:3"]);
    for (const stop of stops) stop();
    await settle();
  });

  it("drops the handler when the host refuses to listen, and asks again next time", async () => {
    fake.on("event|listen", () => {
      throw new Error("Command event|listen not allowed");
    });
    const handler = vi.fn();
    await expect(host.listen("refused", handler)).rejects.toThrow(
      "Command event|listen not allowed",
    );
    fake.reset();
    globalThis.__kestulHost.deliver([{ event: "refused", payload: 1 }]);
    expect(handler).not.toHaveBeenCalled();

    const stop = await host.listen("refused", handler);
    expect(fake.argsOf("event|listen")).toEqual([{ event: "refused" }]);
    stop();
    await settle();
  });

  it("emits through the host, which delivers to the page's own listeners", async () => {
    const handler = vi.fn();
    const stop = await host.onWindowFocus(handler);
    await host.emit("window-focus", { focused: true });
    expect(fake.argsOf("event|emit")).toEqual([
      { event: "window-focus", payload: { focused: true } },
    ]);
    expect(handler).toHaveBeenCalledWith({ focused: true });
    stop();
    await settle();
  });

  it("answers the host's request on the way out with the event it waits for", async () => {
    await host.exitReady();
    expect(fake.argsOf("event|emit")).toEqual([{ event: "exit-ready", payload: null }]);
  });

  // The payload is checked against the listener's own type.
  const listenerCase = <T>(
    event: string,
    listen: (handler: host.EventHandler<T>) => Promise<host.Unlisten>,
    payload: T,
  ) => ({
    event,
    listen: listen as (handler: host.EventHandler<unknown>) => Promise<host.Unlisten>,
    payload,
  });
  const typedListeners = [
    listenerCase("screenshot-captured", host.onScreenshotCaptured, {
      path: "/tmp/kestul-shot-1.png",
      appName: null,
    }),
    listenerCase("drag-drop", host.onDragDrop, { type: "drop", paths: ["/tmp/a b.txt", "/u/ç"] }),
    listenerCase("window-focus", host.onWindowFocus, { focused: false }),
    listenerCase("deep-link-opened", host.onDeepLinkOpened, ["kestul://a", "kestul:b"]),
    listenerCase("exit-requested", host.onExitRequested, null),
  ];
  it.each(typedListeners)(
    "listens for $event by its event name",
    async ({ event, listen, payload }) => {
      const handler = vi.fn();
      const stop = await listen(handler);
      expect(fake.argsOf("event|listen")).toEqual([{ event }]);
      fake.deliver("unrelated", payload);
      fake.deliver(event, payload);
      expect(handler.mock.calls).toEqual([[payload]]);
      stop();
      await settle();
    },
  );
});

describe("spawnProcess", () => {
  const command = { program: "binaries/runtime", args: ["/opt/s.mjs"], env: { A: "b" } };

  it("listens before spawning and routes each child's events to its own handler", async () => {
    fake.allowProcesses();
    const firstEvents: unknown[] = [];
    const secondEvents: unknown[] = [];
    const firstPid = await host.spawnProcess(command, (event) => firstEvents.push(event));
    const secondPid = await host.spawnProcess(command, (event) => secondEvents.push(event));
    expect(fake.calls.map((call) => call.cmd).slice(0, 2)).toEqual([
      "event|listen",
      "process|spawn",
    ]);
    expect(fake.argsOf("process|spawn")[0]).toEqual(command);
    const [first, second] = fake.processes;

    first!.stdout("one");
    second!.stderr("two");
    first!.terminate(3, null);
    expect(firstEvents).toEqual([
      { pid: firstPid, kind: "stdout", line: "one" },
      { pid: firstPid, kind: "terminated", code: 3, signal: null },
    ]);
    expect(secondEvents).toEqual([{ pid: secondPid, kind: "stderr", line: "two" }]);

    await settle();
    expect(fake.listening("process")).toBe(1);
    second!.fail("broken pipe");
    second!.terminate(null, 15);
    expect(secondEvents.slice(1)).toEqual([
      { pid: secondPid, kind: "error", message: "broken pipe" },
      { pid: secondPid, kind: "terminated", code: null, signal: 15 },
    ]);
    await settle();
    expect(fake.listening("process")).toBe(0);
  });

  it("passes a refused spawn on and stops listening", async () => {
    fake.allowProcesses();
    const onEvent = vi.fn();
    await expect(host.spawnProcess({ ...command, program: "/bin/sh" }, onEvent)).rejects.toThrow(
      "program not allowed: /bin/sh",
    );
    await settle();
    expect(fake.listening("process")).toBe(0);
  });
});
