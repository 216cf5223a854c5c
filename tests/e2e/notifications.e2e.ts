// Desktop notifications of the agent's runs, on a session bus with a notification server
// stand-in and on one without any.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { BusMonitor } from "../../driver/busMonitor.js";
import { alive, Kestul } from "../../driver/kestul.js";
import { NotificationServer } from "../../driver/notifications.js";
import { ask, decide, latestAnswer, textOf, untilHome, untilRows } from "../../driver/page.js";
import { geometry } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const done = { app: "kestul", title: "kestul", body: "done" };
const approval = { app: "kestul", title: "kestul", body: "approval needed — tap to review" };

let app: Kestul | undefined;

beforeAll(() => keyring.store("session_token", "notifications-test-token"));
afterAll(() => keyring.clear("session_token"));
afterEach(async () => {
  await app?.close();
  app = undefined;
});

async function launchedHome(): Promise<Kestul> {
  const launched = await Kestul.launch();
  await untilHome(launched);
  return launched;
}

describe("with a notification server", () => {
  let server: NotificationServer;

  beforeAll(async () => {
    server = await NotificationServer.start();
  });
  afterAll(async () => {
    await server.stop();
  });

  it("tells of each run's end and each approval, once each", async () => {
    const before = server.shown().length;
    app = await launchedHome();
    await ask(app, "scenario:tool");
    expect((await server.untilShown(before + 1)).slice(before)).toEqual([done]);

    await ask(app, "scenario:permission");
    expect((await server.untilShown(before + 2)).slice(before)).toEqual([done, approval]);
    await until(
      () => textOf(app!, ".approval-title"),
      (title) => title === "approve — bash",
      "the approval",
    );
    await decide(app, "allow_once");
    await untilRows(app, (rows) => latestAnswer(rows) === "allowed", "the allowed run");
    expect((await server.untilShown(before + 3)).slice(before)).toEqual([done, approval, done]);
    // The second prompt's run ended too, and told of it once.
    await ask(app, "a last question");
    await untilRows(app, (rows) => latestAnswer(rows) === "reply 3: a last question", "the reply");
    expect((await server.untilShown(before + 4)).slice(before)).toEqual([
      done,
      approval,
      done,
      done,
    ]);
  });

  it("tells of a run's end while the window is hidden", async () => {
    const before = server.shown().length;
    app = await launchedHome();
    const window = await app.window();
    await ask(app, "scenario:statuses 10 100");
    expect(await app.call("window|hide")).toEqual({ ok: true, value: null });
    await until(
      async () => (await geometry(window)).viewable,
      (up) => !up,
      "the window to hide",
    );
    expect((await server.untilShown(before + 1)).slice(before)).toEqual([done]);
    expect((await geometry(window)).viewable).toBe(false);
  });
});

describe("without a notification server", () => {
  // The page's own warning goes to WebKit's console, which this build sends to the journal;
  // what shows here is what the program asks of the bus.
  it("runs on, asking at start and once more at the first end of a run, then never", async () => {
    const monitor = await BusMonitor.start("destination='org.freedesktop.Notifications'");
    try {
      app = await launchedHome();
      const asks = () => monitor.calls().filter((call) => call.member === "GetServerInformation");
      await ask(app, "first");
      await untilRows(app, (rows) => latestAnswer(rows) === "reply 1: first", "the first reply");
      // The state and the request at start, the request again at the first run's end.
      await until(
        async () => asks().length,
        (count) => count >= 3,
        "the third ask",
      );
      await ask(app, "second");
      await untilRows(app, (rows) => latestAnswer(rows) === "reply 2: second", "the second reply");
      // One more ask of the test's own comes after whatever the program asked meanwhile.
      expect(await app.call("notification|permission_state")).toEqual({
        ok: true,
        value: "denied",
      });
      await until(
        async () => asks().length,
        (count) => count >= 4,
        "the test's own ask",
      );
      expect(monitor.calls().map((call) => call.member)).toEqual(
        Array(4).fill("GetServerInformation"),
      );
      expect(new Set(monitor.calls().map((call) => call.sender)).size).toBe(1);
      expect(alive(app.pid)).toBe(true);
      expect(app.output.filter((line) => /notification/i.test(line))).toEqual([]);
    } finally {
      await monitor.stop();
    }
  });
});
