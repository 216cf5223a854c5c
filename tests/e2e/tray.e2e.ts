// The tray icon on a session bus with a stand-in for the desktop's tray: its registration,
// its picture, tooltip and menu as a tray host reads them, and what its menu items do.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { executable, Kestul } from "../../driver/kestul.js";
import { ask, pageClick, untilHome, working } from "../../driver/page.js";
import {
  clickTrayItem,
  trayMenu,
  trayProperties,
  trayTooltip,
  TrayWatcher,
} from "../../driver/tray.js";
import { geometry } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const noWatcherLine =
  "tray: no StatusNotifierWatcher on the session bus; the icon shows once a tray appears";

function untilTooltip(service: string, tooltip: string): Promise<string> {
  return until(
    () => trayTooltip(service),
    (shown) => shown === tooltip,
    `the tooltip "${tooltip}"`,
  );
}

beforeAll(() => keyring.store("session_token", "tray-test-token"));
afterAll(() => keyring.clear("session_token"));

describe("with a tray on the bus", () => {
  let watcher: TrayWatcher;
  let app: Kestul;
  let service: string;

  beforeAll(async () => {
    watcher = await TrayWatcher.start();
    app = await Kestul.launch();
    service = await watcher.untilRegistered(app.pid);
    await untilHome(app);
  });
  afterAll(async () => {
    await app.close();
    await watcher.stop();
  });

  it("registers its icon at start: a grey square named kestul with a menu of three", async () => {
    const properties = await trayProperties(service);
    expect(properties).toMatchObject({
      Id: "main",
      Title: "kestul",
      Status: "Active",
      ItemIsMenu: true,
      ToolTip: ["", [], "kestul", ""],
    });
    const grey = Array.from({ length: 22 * 22 }, () => [255, 180, 180, 180]).flat();
    expect(properties.IconPixmap).toEqual([[22, 22, grey]]);
    // Hosts that find icons by name get the same picture as a file.
    const file = readFileSync(
      join(properties.IconThemePath as string, `${properties.IconName as string}.png`),
    );
    expect(file.length).toBe(91);
    expect(file.subarray(1, 4).toString()).toBe("PNG");
    expect(await trayMenu(service)).toEqual([
      { id: expect.any(Number), label: "show", enabled: true },
      { id: expect.any(Number), label: "hide", enabled: true },
      { id: expect.any(Number), label: "quit", enabled: true },
    ]);
    expect(watcher.registrations()).toEqual([service]);
    expect(app.output).not.toContain(noWatcherLine);
  });

  it("tells each status in the tooltip, with a change signal for each change", async () => {
    const cases: [string, string][] = [
      ["thinking", "kestul — thinking"],
      ["tool_use", "kestul — working"],
      ["tool_use", "kestul — working"],
      ["done", "kestul — done"],
      ["Done", "kestul"],
      ["thinking", "kestul — thinking"],
      ["awaiting_permission", "kestul"],
      ["done", "kestul — done"],
      ["idle", "kestul"],
      ["tool_use", "kestul — working"],
      ["something else", "kestul"],
    ];
    let shown = "kestul";
    let signals = watcher.tooltipSignals(service).length;
    for (const [status, tooltip] of cases) {
      expect(await app.call("set_tray_status", { status })).toEqual({ ok: true, value: null });
      // The reply comes after the signal went out, and the bus keeps one sender's order.
      if (tooltip !== shown) signals += 1;
      await until(
        async () => watcher.tooltipSignals(service).length,
        (count) => count >= signals,
        `the change signal for "${status}"`,
      );
      expect(await trayTooltip(service)).toBe(tooltip);
      shown = tooltip;
    }
    expect(watcher.tooltipSignals(service)).toHaveLength(signals);
  });

  it("refuses a status that is no text and keeps the tooltip", async () => {
    await app.call("set_tray_status", { status: "done" });
    await untilTooltip(service, "kestul — done");
    const refused = await app.call("set_tray_status", { status: 5 });
    expect(refused.ok).toBe(false);
    expect(!refused.ok && refused.error).toMatch(
      /^invalid args `status` for command `set_tray_status`: /,
    );
    expect(await trayTooltip(service)).toBe("kestul — done");
  });

  it("follows the agent's runs", async () => {
    await ask(app, "scenario:hang");
    await untilTooltip(service, "kestul — thinking");
    // Clicked in the page: the window may still be growing to the thread it just opened.
    await pageClick(app, ".stop-button");
    await untilTooltip(service, "kestul");
    await ask(app, "scenario:tool");
    await untilTooltip(service, "kestul — done");
  });

  it("toggles the window from either of show and hide", async () => {
    const window = await app.window();
    const visible = async () => (await geometry(window)).viewable;
    await until(visible, (up) => up, "the window on view");
    for (const [item, after] of [
      ["show", false],
      ["show", true],
      ["hide", false],
      ["hide", true],
    ] as const) {
      await clickTrayItem(service, item);
      await until(visible, (up) => up === after, `"${item}" to leave it ${after ? "up" : "down"}`);
    }
  });
});

describe("without a tray at start", () => {
  let app: Kestul;
  let watchers: TrayWatcher[] = [];

  afterEach(async () => {
    await app.close();
    for (const watcher of watchers) await watcher.stop();
    watchers = [];
  });

  it("starts, says so once, and registers with every tray that appears later", async () => {
    app = await Kestul.launch();
    await untilHome(app);
    await until(
      async () => app.output,
      (lines) => lines.includes(noWatcherLine),
      "the word that there is no tray",
    );
    const first = await TrayWatcher.start();
    watchers.push(first);
    const service = await first.untilRegistered(app.pid);
    expect(await trayTooltip(service)).toBe("kestul");
    await first.stop();

    const second = await TrayWatcher.start();
    watchers.push(second);
    expect(await second.untilRegistered(app.pid)).toBe(service);
    expect(app.output.filter((line) => line === noWatcherLine)).toHaveLength(1);
  });

  it("quits from the menu with status 0 in the middle of a run, saving first", async () => {
    const statusFile = join(mkdtempSync(join(tmpdir(), "kestul-exit-")), "status");
    app = await Kestul.launch({ exitStatusFile: statusFile });
    const watcher = await TrayWatcher.start();
    watchers.push(watcher);
    const service = await watcher.untilRegistered(app.pid);
    await untilHome(app);
    await ask(app, "scenario:hang");
    await until(
      () => working(app),
      (busy) => busy,
      "the run to start",
    );
    const marker = { quitAt: Date.now() };
    const path = "tray-quit.json";
    expect(await app.call("store|set", { path, key: "marker", value: marker })).toEqual({
      ok: true,
      value: null,
    });
    await clickTrayItem(service, "quit");
    const status = await until(
      async () => readFileSync(statusFile, "utf8"),
      (text) => text.endsWith("\n"),
      "the exit status",
    );
    expect(status).toBe("0\n");
    expect(JSON.parse(readFileSync(join(app.dataDir, path), "utf8"))).toEqual({ marker });
  });
});

describe("without a session bus", () => {
  it("does not start, as the tray icon cannot be made", async () => {
    const result = await new Promise<{ code: number | null; stderr: string }>((resolve) => {
      execFile(
        executable,
        [],
        { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus" } },
        (error, _out, stderr) => resolve({ code: error ? (error.code as number) : 0, stderr }),
      );
    });
    expect(result.code).toBe(101);
    expect(result.stderr).toMatch(/^Failed to setup app: the tray icon needs the session bus: /m);
  });
});
