// The screens of the real program: signing in through the welcome screen, the window's height
// on each screen, Escape on each screen, the slash menu's keys, and a request opening a thread.
import { execFile } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { Key } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { installRecordingBrowser } from "../../driver/browser.js";
import * as keyring from "../../driver/keyring.js";
import { executable, Kestul } from "../../driver/kestul.js";
import {
  ask,
  click,
  count,
  focusedInFirstFrame,
  focusLook,
  type FocusLook,
  homeField,
  latestAnswer,
  pageClick,
  press,
  textOf,
  untilFieldFocused,
  untilHome,
  untilRows,
  working,
} from "../../driver/page.js";
import { running } from "../../driver/processes.js";
import { Service } from "../../driver/service.js";
import { signInAtPage } from "../../driver/signInPage.js";
import { SilentKeychain } from "../../driver/silentKeychain.js";
import { dataHomeWithThreads, sampleThreads } from "../../driver/threads.js";
import { geometry } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);

let app: Kestul | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
});

async function untilHeight(height: number): Promise<void> {
  const window = await app!.window();
  await until(
    () => geometry(window),
    (g) => g.viewable && g.height === height,
    `the window at ${height} px`,
  );
}

async function untilHidden(): Promise<void> {
  const window = await app!.window();
  await until(
    () => geometry(window),
    (g) => !g.viewable,
    "the window to hide",
  );
}

const inputValue = (): Promise<string> =>
  app!.driver.executeScript<string>("return document.activeElement.value ?? ''");

const menuNames = (): Promise<string[]> =>
  app!.driver.executeScript<string[]>(
    `return [...document.querySelectorAll(".slash-menu-item .slash-menu-name")].map((e) => e.textContent)`,
  );

const highlighted = (): Promise<string> =>
  textOf(app!, ".slash-menu-item.highlighted .slash-menu-name");

describe("signed out", () => {
  let service: Service;
  beforeAll(async () => {
    service = await Service.start();
  });
  // A sign-in leaves its token in the keyring.
  beforeEach(() => keyring.clear("session_token"));
  afterAll(async () => {
    await service.stop();
    await keyring.clear("session_token");
  });

  it("signs in through the welcome screen, which grows while it waits for the browser", async () => {
    const dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"));
    const browser = installRecordingBrowser(dataHome);
    app = await Kestul.launch({ dataHome });
    await untilHeight(200);
    expect(await textOf(app, ".welcome-title")).toBe("spotlight assistant — linux");
    expect(await textOf(app, ".welcome-subtitle")).toBe("local-first. keyboard-driven.");
    // The sign-in row has the keyboard focus.
    await press(app, Key.ENTER);
    await untilHeight(232);
    expect(await textOf(app, ".welcome-title")).toBe("waiting — browser");
    expect(await count(app, ".te-progress")).toBe(1);
    const [opened] = await until(
      async () => browser.opened(),
      (urls) => urls.length === 1,
      "the browser",
    );
    expect((await signInAtPage(opened!, { account: "alice" })).status).toBe(200);
    await untilHome(app);
    await untilHeight(72);
    expect(await app.driver.executeScript("return document.activeElement.placeholder")).toBe(
      "ask anything",
    );
  });

  it("cancels the sign-in from the waiting screen, and Escape hides the window", async () => {
    const dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"));
    installRecordingBrowser(dataHome);
    app = await Kestul.launch({ dataHome });
    await untilHeight(200);
    await click(app, ".te-row-primary");
    await untilHeight(232);
    await click(app, ".te-row-action");
    await untilHeight(200);
    expect(await textOf(app, ".welcome-title")).toBe("spotlight assistant — linux");
    await press(app, Key.ESCAPE);
    await untilHidden();
  });
});

describe("while the keychain does not answer", () => {
  let keychain: SilentKeychain;
  beforeAll(async () => {
    keychain = await SilentKeychain.start();
  });
  afterAll(() => keychain.stop());

  it("ends at once on SIGTERM, the lookup still waiting", async () => {
    app = await Kestul.launch({ env: { DBUS_SESSION_BUS_ADDRESS: keychain.busAddress } });
    await until(
      () => textOf(app!, ".loading-text"),
      (text) => text === "loading…",
      "the loading screen",
    );
    process.kill(app.pid, "SIGTERM");
    await until(
      async () => running(app!.pid),
      (up) => !up,
      "the program to end",
      5_000,
    );
  });

  it("Escape on the loading screen only hides the window; the lookup's end still brings the welcome screen", async () => {
    const env = { DBUS_SESSION_BUS_ADDRESS: keychain.busAddress };
    app = await Kestul.launch({ env });
    await until(
      () => textOf(app!, ".loading-text"),
      (text) => text === "loading…",
      "the loading screen",
    );
    await untilHeight(72);
    await press(app, Key.ESCAPE);
    await untilHidden();
    // Launched again, the program shows its window, still waiting for the keychain.
    await run(executable, [], { env: { ...process.env, ...env } });
    await untilHeight(72);
    expect(await textOf(app, ".loading-text")).toBe("loading…");
    // The keychain goes away and the lookup fails: signed out.
    await keychain.endKeychain();
    await until(
      () => textOf(app!, ".welcome-title"),
      (title) => title === "spotlight assistant — linux",
      "the welcome screen",
    );
    await untilHeight(200);
  });
});

describe("signed in, with other sessions at the service", () => {
  let service: Service;
  beforeAll(async () => {
    service = await Service.behindFaults();
  });
  afterAll(async () => {
    await service.stop();
    await keyring.clear("session_token");
  });

  it("signs out all other devices from the settings and tells how many sessions went", async () => {
    // Devices of the same account, each signed in through the browser.
    const signIn = (count: number): Promise<string[]> =>
      Promise.all(Array.from({ length: count }, () => service.client.signIn("alice")));
    const live = (tokens: string[]): Promise<boolean[]> =>
      Promise.all(tokens.map((token) => service.client.accepts(token)));
    const [own, ...others] = await signIn(3);
    await keyring.store("session_token", own!);
    app = await Kestul.launch();
    await untilHome(app);
    await click(app, ".profile-avatar");
    const row = ".settings-section:first-child .settings-action-row:last-child";
    const label = (): Promise<string> => textOf(app!, `${row} .te-row-label`);
    expect(await label()).toBe("sign out all other devices");

    const revokeOnce = async (): Promise<string> => {
      await pageClick(app!, row);
      return until(label, (text) => text.startsWith("revoked "), "the revoked count");
    };
    // The answer is held back on its way, so the row is seen at work.
    service.faults.delay("/api/auth/revoke", 1500);
    await pageClick(app, row);
    await until(label, (text) => text === "revoking…", "the row at work");
    expect(
      await app.driver.executeScript(`return document.querySelector(arguments[0]).disabled`, row),
    ).toBe(true);
    await until(label, (text) => text.startsWith("revoked "), "the revoked count");
    expect(await label()).toBe("revoked 2 other sessions");
    service.faults.delay("/api/auth/revoke", 0);
    expect(await live([own!, ...others])).toEqual([true, false, false]);

    // Again: none is left; then one more device signs in.
    expect(await revokeOnce()).toBe("revoked 0 other sessions");
    const latest = await signIn(1);
    expect(await revokeOnce()).toBe("revoked 1 other session");
    expect(await live([own!, ...latest])).toEqual([true, false]);
    // A request the service refuses revokes nothing.
    const kept = await signIn(2);
    service.faults.fail("/api/auth/revoke", 500);
    expect(await revokeOnce()).toBe("revoked 0 other sessions");
    expect(await live([own!, ...kept])).toEqual([true, true, true]);
  });
});

describe("signed in", () => {
  beforeAll(() => keyring.store("session_token", "screens-test-token"));
  afterAll(() => keyring.clear("session_token"));

  it("opens a thread for each request, and home grows with the threads", async () => {
    app = await Kestul.launch();
    await untilHome(app);
    await untilHeight(72);
    // Home is the bar and up to three rows, then the row leading to all threads.
    for (const [n, height] of [
      [1, 90],
      [2, 146],
      [3, 202],
      [4, 238],
    ] as const) {
      await ask(app, `request ${n}`);
      await untilHeight(500);
      expect(await textOf(app, ".conv-header-title")).toBe(`request ${n}`);
      await untilRows(
        app,
        (rows) => latestAnswer(rows) === `reply 1: request ${n}`,
        `the answer to request ${n}`,
      );
      await press(app, Key.ESCAPE);
      await untilHome(app);
      await untilHeight(height);
      expect(await textOf(app, ".conversation-row .conv-title")).toBe(`request ${n}`);
    }
    expect(await count(app, ".conversation-row")).toBe(3);
    expect(await textOf(app, ".more-button")).toBe("all threads —›");
  });

  it("sizes the window for each screen and goes back on Escape", async () => {
    app = await Kestul.launch({ dataHome: dataHomeWithThreads(sampleThreads).dataHome });
    await untilHome(app);
    await untilHeight(238);
    const screens: [string, string, number][] = [
      ["settings", ".profile-avatar", 500],
      ["all threads", ".more-button", 520],
      ["a stored thread", ".conversation-row", 500],
    ];
    for (const [name, opener, height] of screens) {
      await click(app, opener);
      await untilHeight(height);
      expect(await count(app, ".conversation-header"), name).toBe(1);
      await press(app, Key.ESCAPE);
      await untilHome(app);
      await untilHeight(238);
    }
    await press(app, Key.ESCAPE);
    await untilHidden();
  });

  it("draws each screen's field with the focus already in it", async () => {
    const launched = await Kestul.launch({ dataHome: dataHomeWithThreads(sampleThreads).dataHome });
    app = launched;
    await untilHome(launched);
    const search = ".conversation-search input";
    const toList = () => click(launched, ".more-button");
    expect(await focusedInFirstFrame(launched, search, toList)).toBe(true);
    const back = () => press(launched, Key.ESCAPE);
    expect(await focusedInFirstFrame(launched, homeField, back)).toBe(true);
  });

  it("rings every control that Tab reaches, on home and in the settings", async () => {
    app = await Kestul.launch({ dataHome: dataHomeWithThreads(sampleThreads).dataHome });
    await untilHome(app);
    // The pointer off the window: a row under it would wear the hover's accent fill.
    await run("xdotool", ["mousemove", "0", "0"]);
    // Tab from where the focus is through every control once: until it leaves them for the page or
    // a field, or comes round to the first one again.
    const tabRound = async (): Promise<FocusLook[]> => {
      const looks: FocusLook[] = [];
      await app!.driver.executeScript("window.firstInRound = null");
      for (let presses = 0; presses < 20; presses++) {
        await press(app!, Key.TAB);
        const round = await app!.driver.executeScript<boolean>(
          `const focused = document.activeElement;
           if (focused === document.body || focused.tagName === "INPUT") return true;
           if (focused === window.firstInRound) return true;
           window.firstInRound ??= focused;
           return false;`,
        );
        if (round) return looks;
        looks.push(await focusLook(app!));
      }
      throw new Error(`Tab never came round: ${JSON.stringify(looks)}`);
    };
    const ringed = { keyboard: true, outline: "solid 2px", colour: "accent" };
    const home = await tabRound();
    expect(home.map((look) => look.control)).toEqual([
      "pin-toggle",
      "profile-avatar",
      "conversation-row",
      "conversation-row",
      "conversation-row",
      "more-button",
    ]);
    for (const look of home) expect(look, look.control).toMatchObject(ringed);

    await pageClick(app, ".profile-avatar");
    await untilHeight(500);
    const settings = await tabRound();
    expect(settings.map((look) => look.control)).toEqual([
      "back-button",
      "settings-action-row",
      "settings-action-row",
      "settings-action-row danger",
    ]);
    for (const look of settings) expect(look, look.control).toMatchObject(ringed);
  });

  it("shows the settings and deletes every thread only once confirmed", async () => {
    const { dataHome } = dataHomeWithThreads(sampleThreads.slice(0, 2));
    app = await Kestul.launch({ dataHome });
    await untilHome(app);
    await click(app, ".profile-avatar");
    await untilHeight(500);
    const labelled = await app.driver.executeScript<string[]>(
      `return [...document.querySelectorAll(".settings-keys")].map((keys) => keys.getAttribute("aria-label"))`,
    );
    expect(labelled).toEqual(["super shift space", "super shift j"]);
    expect(await textOf(app, ".settings-section:last-child .value")).toBe("v0.0.3");
    const countRow = ".settings-section:nth-child(3) .settings-row .label";
    expect(await textOf(app, countRow)).toBe("2 threads");

    await click(app, ".settings-action-row.danger");
    expect(await textOf(app, ".danger-confirm-text")).toBe("delete 2 threads. no undo.");
    await click(app, ".danger-cancel-btn");
    expect(await count(app, ".danger-confirm")).toBe(0);
    expect(await textOf(app, countRow)).toBe("2 threads");

    await click(app, ".settings-action-row.danger");
    await click(app, ".danger-confirm-btn");
    await until(
      () => textOf(app!, countRow),
      (text) => text === "no threads",
      "the threads to go",
    );
    expect(await count(app, ".danger-confirm")).toBe(0);
    expect(
      await app.driver.executeScript(
        "return document.querySelector('.settings-action-row.danger').disabled",
      ),
    ).toBe(true);
    await press(app, Key.ESCAPE);
    await untilHome(app);
    await untilHeight(72);
  });

  it("stops a working thread on the first Escape and goes back on the next", async () => {
    app = await Kestul.launch();
    await untilHome(app);
    await ask(app, "scenario:hang");
    await until(
      () => working(app!),
      (busy) => busy,
      "the run to start",
    );
    await press(app, Key.ESCAPE);
    await until(
      () => working(app!),
      (busy) => !busy,
      "the run to stop",
    );
    expect(await count(app, ".conversation-view")).toBe(1);
    await press(app, Key.ESCAPE);
    await untilHome(app);
  });

  it.each([
    [0, 72, 72],
    [1, 90, 51],
  ])(
    "with %i threads home shows the whole slash menu below the bar, the window ending where it ends",
    async (threads, resting, barHeight) => {
      const { dataHome } = dataHomeWithThreads(sampleThreads.slice(0, threads));
      app = await Kestul.launch({ dataHome });
      await untilHome(app);
      await untilHeight(resting);
      await untilFieldFocused(app);
      await press(app, "/");
      await until(menuNames, (names) => names.length > 0, "the menu");
      const drawn = await app.driver.executeScript<{ bar: number; top: number; bottom: number }>(
        `const bar = document.querySelector(".input-bar").getBoundingClientRect();
         const menu = document.querySelector(".slash-menu").getBoundingClientRect();
         return { bar: bar.bottom, top: menu.top, bottom: menu.bottom };`,
      );
      expect(drawn.bar).toBe(barHeight);
      expect(drawn.top).toBe(barHeight);
      await untilHeight(Math.ceil(drawn.bottom));
      // Nothing of the menu is cut off: its last entry lies inside the window.
      const lastEntryBottom = await app.driver.executeScript<number>(
        `return document.querySelector(".slash-menu-item:last-child").getBoundingClientRect().bottom`,
      );
      // The page learns its new size a moment after the X window has it.
      await until(
        () => app!.driver.executeScript<number>("return window.innerHeight"),
        (height) => lastEntryBottom <= height,
        "the page's height to take the menu",
      );
      await press(app, Key.ESCAPE);
      await untilHeight(resting);
    },
  );

  it("a menu opening under the pointer at rest keeps its highlight; moving the pointer over an entry highlights it", async () => {
    app = await Kestul.launch();
    await untilHome(app);
    await untilHeight(72);
    // The pointer rests where the menu's third entry will be, below the window as it is now.
    const g = await geometry(await app.window());
    const [x, y] = [g.width / 2, 72 + 33 * 2 + 16];
    await run("xdotool", ["mousemove", String(g.x + x), String(g.y + y)]);
    await untilFieldFocused(app);
    try {
      await openMenuUnderRestingPointer(x, y);
    } finally {
      await run("xdotool", ["mousemove", "0", "0"]);
    }
  });

  async function openMenuUnderRestingPointer(x: number, y: number): Promise<void> {
    await app!.driver.executeScript(
      `window.__pointerOverMenu = 0;
       for (const type of ["mouseover", "mousemove"])
         document.addEventListener(type, (event) => {
           if (event.target.closest(".slash-menu")) window.__pointerOverMenu++;
         }, true);`,
    );
    await press(app!, "/");
    await until(menuNames, (names) => names.length > 0, "the menu");
    // The engine tells the page of the pointer over the menu once the window has grown under it.
    await until(
      () => app!.driver.executeScript<number>("return window.__pointerOverMenu"),
      (events) => events > 0,
      "the pointer's report over the menu",
    );
    expect(await highlighted()).toBe("/compact");
    const under = await app!.driver.executeScript<string>(
      `return document.elementFromPoint(arguments[0], arguments[1])
         .closest(".slash-menu-item").querySelector(".slash-menu-name").textContent`,
      x,
      y,
    );
    expect(under).not.toBe("/compact");
    await run("xdotool", ["mousemove_relative", "--", "1", "0"]);
    await until(highlighted, (name) => name === under, "the entry under the pointer");
  }

  it("drives the slash menu from the keys", async () => {
    app = await Kestul.launch();
    await untilHome(app);
    await untilFieldFocused(app);
    // The menu opens as soon as the agent's commands have come.
    await press(app, "/");
    const all = ["/compact", "/cost", "/init", "/pr-comments", "/review"];
    await until(menuNames, (names) => names.length === all.length, "the menu");
    expect(await menuNames()).toEqual(all);
    expect(await highlighted()).toBe("/compact");
    await press(app, Key.ARROW_UP);
    expect(await highlighted()).toBe("/compact");
    for (let i = 0; i < all.length + 1; i++) await press(app, Key.ARROW_DOWN);
    expect(await highlighted()).toBe("/review");

    // Names that start with the query first, then those that only contain it.
    await press(app, "co");
    expect(await menuNames()).toEqual(["/compact", "/cost", "/init", "/pr-comments"]);
    expect(await highlighted()).toBe("/compact");
    await press(app, Key.ARROW_DOWN);
    await press(app, Key.TAB);
    expect(await inputValue()).toBe("/cost");
    // Without an argument hint the menu stays open and Enter chooses again.
    await press(app, Key.ENTER);
    expect(await inputValue()).toBe("/cost");
    expect(await count(app, ".conversation-view")).toBe(0);

    // With one, a space follows and the menu closes.
    await press(app, Key.BACK_SPACE + Key.BACK_SPACE + "mp");
    await press(app, Key.ENTER);
    expect(await inputValue()).toBe("/compact ");
    expect(await count(app, ".slash-menu")).toBe(0);

    // Escape with the menu open empties the field; the screen and the window stay.
    await press(app, Key.BACK_SPACE);
    expect(await count(app, ".slash-menu")).toBe(1);
    await press(app, Key.ESCAPE);
    expect(await inputValue()).toBe("");
    expect(await count(app, ".slash-menu")).toBe(0);
    expect((await geometry(await app.window())).viewable).toBe(true);
    await untilHome(app);

    // Escape on home without the menu hides the window.
    await press(app, Key.ESCAPE);
    await untilHidden();
  });
});
