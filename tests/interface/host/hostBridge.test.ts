import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { hostCommand } from "../../../interface/host/bridge";
import * as commands from "../../../interface/host/commands";
import * as channel from "../../../interface/host/eventChannel";
import * as events from "../../../interface/host/events";
import { spawnProcess } from "../../../interface/host/process";
import * as ports from "../../../interface/host/sessionPorts";
import { captureConsole, FakeHost } from "../fakes/fakeHost";
import { settle } from "../../lib/settle";

const fake = FakeHost.install();

beforeEach(() => {
  fake.reset();
  captureConsole();
});

afterEach(() => {
  expect(fake.unexpected).toEqual([]);
  vi.restoreAllMocks();
});

describe("a host command", () => {
  it.each([
    ["null", null],
    ["a text", "hello"],
    ["a number", 42],
    ["an object", { width: 680, nested: [1, "two"] }],
    ["a list", ["a", "b"]],
  ])("answers %s parsed from the host's JSON text", async (_, value) => {
    fake.answer("secret_get", value);
    await expect(commands.secretGet({ key: "k" })).resolves.toEqual(value);
    expect(fake.calls).toEqual([{ cmd: "secret_get", args: { key: "k" } }]);
  });

  it.each([
    ["an Error", () => Promise.reject(new Error("Command secret_get not allowed"))],
    ["a plain text", () => Promise.reject("Command secret_get not allowed")],
  ])("turns a rejection with %s into an Error carrying the host's text", async (_, reject) => {
    fake.on("secret_get", reject);
    const failure = await commands.secretGet({ key: "k" }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("Command secret_get not allowed");
  });
});

describe("the ports of the session objects", () => {
  const cases: [string, () => Promise<unknown>, string, object, unknown][] = [
    [
      "resizeWindow",
      () => ports.windowHost.resizeWindow(96),
      "resize_window",
      { height: 96 },
      null,
    ],
    ["setPinned", () => ports.windowHost.setPinned(true), "set_pinned", { pinned: true }, null],
    ["hideWindow", () => ports.windowHost.hideWindow(), "window|hide", {}, null],
    [
      "setTrayStatus",
      () => ports.setTrayStatus("tool_use"),
      "set_tray_status",
      { status: "tool_use" },
      null,
    ],
    [
      "permissionState",
      () => ports.notificationHost.permissionState(),
      "notification|permission_state",
      {},
      "denied",
    ],
    [
      "isPermissionGranted",
      () => ports.notificationHost.isPermissionGranted(),
      "notification|is_permission_granted",
      {},
      true,
    ],
    [
      "requestPermission",
      () => ports.notificationHost.requestPermission(),
      "notification|request_permission",
      {},
      "granted",
    ],
    [
      "notify",
      () => ports.notificationHost.notify("kestul", "done"),
      "notification|notify",
      { title: "kestul", body: "done" },
      null,
    ],
    [
      "secrets.get",
      () => ports.secretStore.get("session_token"),
      "secret_get",
      { key: "session_token" },
      "tok",
    ],
    [
      "secrets.set",
      () => ports.secretStore.set("k", "v"),
      "secret_set",
      { key: "k", value: "v" },
      null,
    ],
    ["secrets.delete", () => ports.secretStore.delete("k"), "secret_delete", { key: "k" }, null],
    [
      "localLlmAvailability",
      () => ports.agentHost.localLlmAvailability(),
      "local_llm_availability",
      {},
      "model_not_ready",
    ],
    [
      "localLlmGenerate",
      () => ports.agentHost.localLlmGenerate("hi"),
      "local_llm_generate",
      { prompt: "hi" },
      "hello",
    ],
    ["homeDir", () => ports.agentHost.homeDir(), "path|home_dir", {}, "/home/ada"],
    [
      "resolveResource",
      () => ports.sidecarProcessHost.resolveResource("resources/a"),
      "path|resolve_resource",
      { path: "resources/a" },
      "/opt/kestul/resources/a",
    ],
    [
      "writeProcess",
      () => ports.sidecarProcessHost.writeProcess(7, "line\n"),
      "process|write",
      { pid: 7, data: "line\n" },
      null,
    ],
    [
      "killProcess",
      () => ports.sidecarProcessHost.killProcess(7),
      "process|kill",
      { pid: 7 },
      null,
    ],
    [
      "openUrl",
      () => ports.openUrl("https://example.org/x"),
      "shell|open",
      { url: "https://example.org/x" },
      null,
    ],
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
});

describe("a host command's JSON text", () => {
  const storeSet = hostCommand<{ path: string; key: string; value: unknown }, null>("store|set");
  const storeGet = hostCommand<{ path: string; key: string }, unknown>("store|get");

  it.each([
    ["an object", { id: "a", messages: [{ content: 'say "}}" and é, 😀, \u2028' }] }],
    ["a text", "plain"],
    ["null", null],
  ])("carries a value's text both ways as it is: %s", async (_, value) => {
    fake.on("store|set", () => null).answer("store|get", value);
    await storeSet.text({ path: "c.json", key: "k" }, { value: JSON.stringify(value) });
    const read = await storeGet.text({ path: "c.json", key: "k" });
    expect(JSON.parse(read)).toEqual(value);
    expect(fake.calls).toEqual([
      { cmd: "store|set", args: { path: "c.json", key: "k", value } },
      { cmd: "store|get", args: { path: "c.json", key: "k" } },
    ]);
  });

  it("sends members given as text alone when there are no others", async () => {
    fake.on("store|set", () => null);
    await storeSet.text({}, { value: "[1,2]" });
    expect(fake.calls).toEqual([{ cmd: "store|set", args: { value: [1, 2] } }]);
  });
});

describe("events", () => {
  it("tells the host about the first handler of a name and the last one leaving", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await channel.listen("ping", first);
    const stopSecond = await channel.listen("ping", second);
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
      channel.listen<string>("a", (payload) => seen.push(`a:${payload}`)),
      channel.listen<string>("a", () => {
        throw new Error("broken handler");
      }),
      channel.listen<string>("a", (payload) => seen.push(`a2:${payload}`)),
      channel.listen<string>("b", (payload) => seen.push(`b:${payload}`)),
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
    await expect(channel.listen("refused", handler)).rejects.toThrow(
      "Command event|listen not allowed",
    );
    fake.reset();
    globalThis.__kestulHost.deliver([{ event: "refused", payload: 1 }]);
    expect(handler).not.toHaveBeenCalled();

    const stop = await channel.listen("refused", handler);
    expect(fake.argsOf("event|listen")).toEqual([{ event: "refused" }]);
    stop();
    await settle();
  });

  it("answers the host's request on the way out with the event it waits for", async () => {
    await events.exitReady();
    expect(fake.argsOf("event|emit")).toEqual([{ event: "exit-ready", payload: null }]);
  });

  // The payload is checked against the listener's own type.
  const listenerCase = <T>(
    event: string,
    listen: (handler: channel.EventHandler<T>) => Promise<channel.Unlisten>,
    payload: T,
  ) => ({
    event,
    listen: listen as (handler: channel.EventHandler<unknown>) => Promise<channel.Unlisten>,
    payload,
  });
  const typedListeners = [
    listenerCase("screenshot-captured", events.onScreenshotCaptured, {
      path: "/tmp/kestul-shot-1.png",
      appName: null,
    }),
    listenerCase("drag-drop", events.onDragDrop, { type: "drop", paths: ["/tmp/a b.txt", "/u/ç"] }),
    listenerCase("window-focus", events.onWindowFocus, { focused: false }),
    listenerCase("exit-requested", events.onExitRequested, null),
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
    const firstPid = await spawnProcess(command, (event) => firstEvents.push(event));
    const secondPid = await spawnProcess(command, (event) => secondEvents.push(event));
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
    await expect(spawnProcess({ ...command, program: "/bin/sh" }, onEvent)).rejects.toThrow(
      "program not allowed: /bin/sh",
    );
    await settle();
    expect(fake.listening("process")).toBe(0);
  });
});
