// The program as a screen reader finds it: on the desktop's accessibility bus (at-spi2-core's,
// started here), every control and every Tab stop of each screen has a name, and a run is
// heard as it goes, in short sentences.
import { execFile } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  AccessibilityBus,
  type Accessible,
  type AccessibilityEvents,
  type AccessibleEvent,
  type TreeNode,
} from "../../driver/atspi.js";
import { installRecordingBrowser } from "../../driver/browser.js";
import * as keyring from "../../driver/keyring.js";
import { Kestul } from "../../driver/kestul.js";
import { ask, count, pageClick, untilHome } from "../../driver/page.js";
import { Service } from "../../driver/service.js";
import { dataHomeWithThread, dataHomeWithThreads, sampleThreads } from "../../driver/threads.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);

let bus: AccessibilityBus;
let events: AccessibilityEvents | undefined;
let app: Kestul | undefined;

beforeAll(async () => {
  bus = await AccessibilityBus.start();
});
afterAll(async () => {
  await bus.stop();
});
afterEach(async () => {
  await app?.close();
  app = undefined;
  await events?.stop();
  events = undefined;
  await keyring.clear("session_token");
});

async function launch(dataHome?: string): Promise<Kestul> {
  return Kestul.launch({ env: bus.programEnv, ...(dataHome ? { dataHome } : {}) });
}

// The page's objects: those under the web document, which the window and the web view hold.
function pageObjects(tree: readonly TreeNode[]): TreeNode[] {
  const page = tree.findIndex((node) => node.role === "document web");
  expect(page, "a web document in the tree").toBeGreaterThanOrEqual(0);
  const below = tree.slice(page + 1);
  const end = below.findIndex((node) => node.depth <= tree[page]!.depth);
  return end === -1 ? below : below.slice(0, end);
}

// What a user can act on or Tab to: WebKit gives every object an action without a name.
const actionable = (node: Accessible): boolean =>
  node.showing && (node.focusable || node.actions.some((action) => action !== ""));

// The page's tree once it holds `control`, a control named so.
async function pageWith(control: string): Promise<TreeNode[]> {
  const tree = await until(
    async () => pageObjects(await bus.tree("kestul")),
    (nodes) => nodes.some((node) => actionable(node) && node.name === control),
    `a control named "${control}" on the accessibility bus`,
  );
  return tree;
}

function controlNames(tree: readonly TreeNode[]): string[] {
  return tree.filter(actionable).map((node) => node.name);
}

/** The objects that took the focus while `keys` were pressed on the keyboard, in order. */
async function focusStops(keys: string, presses: number): Promise<Accessible[]> {
  const from = events!.all().length;
  for (let press = 0; press < presses; press++) {
    await run("xdotool", ["key", keys]);
    // Each press's focus reaches the bus before the next one.
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  return events!
    .all()
    .slice(from)
    .filter((event) => event.type === "object:state-changed:focused" && event.detail1 === 1)
    .map((event) => event.source);
}

// Tab and Shift+Tab go round the screen's `controls`: every stop is named, and past the last
// one the first comes again (and the other way round).
async function expectTabToGoRound(controls: readonly string[]): Promise<void> {
  const first = controls[0]!;
  const last = controls.at(-1)!;
  // From the first control, one press more than there are controls ends on the second one.
  await app!.driver.executeScript(
    `document.querySelectorAll(arguments[0])[0]?.focus()`,
    "button, input, a[href]",
  );
  const forwards = await focusStops("Tab", controls.length + 1);
  const names = forwards.map((stop) => stop.name);
  // Each press stops at a named control: none at the web view itself, which takes the focus
  // from the page without any of its controls gaining it.
  expect(names.slice(-(controls.length + 1))).toEqual([...controls.slice(1), first, controls[1]]);
  expect(forwards.filter((stop) => stop.name.trim() === "")).toEqual([]);
  expect(names.lastIndexOf(first)).toBeGreaterThan(names.indexOf(last));
  const backwards = await focusStops("shift+Tab", 2);
  expect(backwards.filter((stop) => stop.name.trim() === "")).toEqual([]);
  expect(backwards.map((stop) => stop.name)).toContain(last);
}

describe("names on every screen", () => {
  it("welcome: the sign-in row is named without its index, and Tab stays on it", async () => {
    await keyring.clear("session_token");
    events = await bus.listen();
    app = await launch();
    const page = await pageWith("sign in");
    expect(page.filter(actionable).filter((node) => node.name.trim() === "")).toEqual([]);
    expect(controlNames(page)).toEqual(["sign in"]);
    const stops = await focusStops("Tab", 3);
    expect(stops.filter((stop) => stop.name.trim() === "")).toEqual([]);
    const focused = pageObjects(await bus.tree("kestul")).filter((node) => node.focused);
    expect(focused.map((node) => node.name)).toEqual(["sign in"]);
  });

  it("home: the field keeps its name, glyphs and indices are left out, Tab goes round", async () => {
    await keyring.store("session_token", "accessibility-test-token");
    events = await bus.listen();
    app = await launch(dataHomeWithThreads(sampleThreads).dataHome);
    await untilHome(app);
    const page = await pageWith("all threads");
    expect(page.filter(actionable).filter((node) => node.name.trim() === "")).toEqual([]);
    const names = controlNames(page);
    expect(names.slice(0, 3)).toEqual(["ask anything", "pin", "settings"]);
    expect(names.at(-1)).toBe("all threads");
    // Rows are named by what they show but their position.
    expect(names.filter((name) => /^\d/.test(name) || /[›‹]/.test(name))).toEqual([]);
    await expectTabToGoRound(names);
  });

  it("settings: back is named without its glyph, and Tab goes round", async () => {
    await keyring.store("session_token", "accessibility-test-token");
    events = await bus.listen();
    app = await launch(dataHomeWithThreads(sampleThreads).dataHome);
    await untilHome(app);
    await pageClick(app, ".profile-avatar");
    const page = await pageWith("delete all threads");
    expect(page.filter(actionable).filter((node) => node.name.trim() === "")).toEqual([]);
    const names = controlNames(page);
    expect(names[0]).toBe("back");
    await expectTabToGoRound(names);
  });

  it("a thread: task boxes are named by their items and read-only, and Tab goes round", async () => {
    await keyring.store("session_token", "accessibility-test-token");
    const { dataHome } = dataHomeWithThread("what is left?", [
      { type: "user", content: "what is left?" },
      { type: "assistant", content: "- [x] sign the archive\n- [ ] write the notes" },
    ]);
    events = await bus.listen();
    app = await launch(dataHome);
    await untilHome(app);
    await pageClick(app, ".conversation-row");
    const page = await pageWith("write the notes");
    expect(page.filter(actionable).filter((node) => node.name.trim() === "")).toEqual([]);
    const boxes = page.filter((node) => node.role === "check box");
    expect(boxes.map(({ name, checked, read_only }) => ({ name, checked, read_only }))).toEqual([
      { name: "sign the archive", checked: true, read_only: true },
      { name: "write the notes", checked: false, read_only: true },
    ]);
    await expectTabToGoRound(controlNames(page).filter((name) => !/archive|notes/.test(name)));
  });
});

// The sentences of the live regions, in the order they were added to them.
function spoken(all: readonly AccessibleEvent[]): { text: string; live: string }[] {
  return all
    .filter(
      (event) =>
        event.type === "object:children-changed:add" &&
        event.source.attributes["container-live"] !== undefined &&
        event.child !== undefined,
    )
    .map((event) => ({
      text: event.child!.text.trim(),
      live: event.source.attributes["container-live"]!,
    }));
}

// A screen reader reads the page before it hears of changes in it, and WebKit tells the bus of
// changes only to objects that a reader has seen.
async function readPage(): Promise<void> {
  await bus.tree("kestul");
}

async function untilSpoken(text: string): Promise<void> {
  await until(
    async () => spoken(events!.all()).map((sentence) => sentence.text),
    (texts) => texts.includes(text),
    `"${text}" in a live region`,
  );
}

describe("a run, heard", () => {
  it("says the approval, the decision, the answer and the error, never the answer's text", async () => {
    await keyring.store("session_token", "accessibility-test-token");
    events = await bus.listen();
    app = await launch();
    await untilHome(app);
    await readPage();
    await ask(app, "scenario:permission");
    await untilSpoken("approval needed: run a shell command");
    // Answered from the keyboard: the button has the focus, Enter presses it.
    await until(
      () => count(app!, ".approval-btn.allow-once"),
      (buttons) => buttons === 1,
      "the card's buttons",
    );
    await app.driver.executeScript(`document.querySelector(".approval-btn.allow-once").focus()`);
    const from = events.all().length;
    await run("xdotool", ["key", "Return"]);
    await untilSpoken("allowed once");
    await untilSpoken("answer ready");
    // The card and its button are gone; the focus is back in the reply field.
    const focused = events
      .all()
      .slice(from)
      .filter((event) => event.type === "object:state-changed:focused" && event.detail1 === 1)
      .map((event) => event.source.name);
    expect(focused.at(-1)).toBe("reply");

    await ask(app, "scenario:error the service said no");
    await untilSpoken("the agent stopped: an error");
    const alert = await until(
      async () => pageObjects(await bus.tree("kestul")),
      (nodes) => nodes.some((node) => node.role === "notification"),
      "the error row's alert",
    );
    const at = alert.findIndex((node) => node.role === "notification");
    const alertText = alert
      .slice(at)
      .filter((node, index) => index === 0 || node.depth > alert[at]!.depth)
      .map((node) => node.text)
      .join(" ");
    expect(alertText).toContain("the service said no");

    const sentences = spoken(events.all());
    expect(sentences.slice(0, 5)).toEqual([
      { text: "the agent is working", live: "polite" },
      { text: "approval needed: run a shell command", live: "assertive" },
      { text: "allowed once", live: "polite" },
      { text: "answer ready", live: "polite" },
      { text: "the agent is working", live: "polite" },
    ]);
    // The error's alert, a live region of its own, and the run's end, in either order.
    expect(sentences.slice(5)).toHaveLength(2);
    expect(sentences.slice(5)).toEqual(
      expect.arrayContaining([
        { text: "the agent stopped: an error", live: "polite" },
        { text: "the service said no", live: "assertive" },
      ]),
    );
  });

  it("keeps the field's name while the agent works, and says when it is stopped", async () => {
    await keyring.store("session_token", "accessibility-test-token");
    events = await bus.listen();
    app = await launch();
    await untilHome(app);
    await readPage();
    await ask(app, "scenario:hang");
    const field = await until(
      async () => pageObjects(await bus.tree("kestul")).find((node) => node.role === "combo box"),
      (node) => node?.busy === true,
      "the field busy",
    );
    expect(field).toMatchObject({ name: "reply", description: "the agent is working" });
    await run("xdotool", ["key", "Escape"]);
    await untilSpoken("the agent stopped: cancelled");
    const after = pageObjects(await bus.tree("kestul")).find((node) => node.role === "combo box");
    expect(after).toMatchObject({ name: "reply", busy: false });
  });
});

describe("the browser sign-in, heard", () => {
  let service: Service;
  beforeAll(async () => {
    service = await Service.start();
  });
  afterAll(() => service.stop());

  it("says that it waits for the browser when the waiting screen appears", async () => {
    await keyring.clear("session_token");
    const dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"));
    installRecordingBrowser(dataHome);
    events = await bus.listen();
    app = await launch(dataHome);
    await pageWith("sign in");
    await run("xdotool", ["key", "Return"]);
    await untilSpoken("waiting for the browser sign-in");
    expect(controlNames(await pageWith("cancel"))).toEqual(["cancel"]);
  });
});
