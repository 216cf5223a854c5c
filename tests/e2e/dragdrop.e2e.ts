// Files dragged onto the window by other programs, as the page hears of them.
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { isDeepStrictEqual, promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clearRecorded, recordEvents, recorded, recordedUntilNow } from "../../driver/events.js";
import type { HostEvent } from "../../driver/events.js";
import { xdndSend } from "../../driver/drag.js";
import { Kestul } from "../../driver/kestul.js";
import { geometry, windowsNamed } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);
const dragSource = join(import.meta.dirname, "helpers/drag_source.py");
const pageUrl = "app://localhost/index.html";

const folder = mkdtempSync(join(tmpdir(), "kestul-drag-"));
// A space and a non-ASCII letter, which the list carries percent-encoded.
const notes = join(folder, "my café notes.md");
const plain = join(folder, "plain.txt");
const uri = (path: string) => pathToFileURL(path).href;

beforeAll(() => {
  writeFileSync(notes, "notes\n");
  writeFileSync(plain, "plain\n");
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));

type Step = { type: "enter" | "drop"; paths: string[] } | { type: "over" | "leave" };

// The drag-drop events in order, each run of "over" as one.
function steps(events: HostEvent[] | null): Step[] {
  const found = (events ?? []).filter((item) => item.event === "drag-drop");
  return found
    .map((item) => item.payload as Step)
    .filter((step, i, all) => !(step.type === "over" && all[i - 1]?.type === "over"));
}

interface DragCase {
  name: string;
  mode: "drop" | "leave";
  type: string;
  items: string[];
  steps: Step[];
  // What the dragging program hears at the end.
  answer: RegExp;
}

const cases: DragCase[] = [
  {
    name: "two files dropped arrive in order, with no leave before the drop",
    mode: "drop",
    type: "text/uri-list",
    items: [uri(notes), uri(plain)],
    steps: [
      { type: "enter", paths: [notes, plain] },
      { type: "over" },
      { type: "drop", paths: [notes, plain] },
    ],
    answer: /^finished accepted=1/m,
  },
  {
    name: "files dragged away without a drop end with a leave",
    mode: "leave",
    type: "text/uri-list",
    items: [uri(plain), uri(notes)],
    steps: [{ type: "enter", paths: [plain, notes] }, { type: "over" }, { type: "leave" }],
    answer: /^left after/m,
  },
  {
    name: "web and mail addresses among the files are left out",
    mode: "drop",
    type: "text/uri-list",
    items: ["https://example.com/page", uri(plain), "mailto:someone@example.com"],
    steps: [{ type: "enter", paths: [plain] }, { type: "over" }, { type: "drop", paths: [plain] }],
    answer: /^finished accepted=1/m,
  },
  {
    name: "a list without a local file is reported empty and refused",
    mode: "drop",
    type: "text/uri-list",
    items: ["https://example.com/page"],
    steps: [{ type: "enter", paths: [] }, { type: "over" }, { type: "drop", paths: [] }],
    answer: /^finished accepted=0/m,
  },
  {
    name: "a text drag is the page's and nothing is reported",
    mode: "drop",
    type: "text/plain",
    items: [plain],
    steps: [],
    answer: /^finished/m,
  },
  {
    // The page's engine takes this one and would follow the link: the window never leaves
    // the page for it.
    name: "a web link is the page's, nothing is reported and the page stays",
    mode: "drop",
    type: "_NETSCAPE_URL",
    items: ["http://127.0.0.1:9/elsewhere"],
    steps: [],
    answer: /^finished/m,
  },
];

describe("files dragged onto the window", () => {
  let app: Kestul;
  let window: string;

  beforeAll(async () => {
    app = await Kestul.launch();
    window = await app.window();
    await recordEvents(app, ["drag-drop"]);
  });
  afterAll(async () => {
    await app.close();
  });

  it.each(cases)("$name", async (drag) => {
    await clearRecorded(app);
    const { stdout } = await run(xdndSend, [window, drag.mode, drag.type, ...drag.items]);
    expect(stdout).toMatch(drag.answer);
    if (drag.steps.length > 0) {
      // A leave comes a moment after the drag goes, once no drop has followed it.
      await until(
        async () => steps(await recorded(app)),
        (found) => isDeepStrictEqual(found, drag.steps),
        "the drag's events",
      );
    }
    expect(steps(await recordedUntilNow(app))).toEqual(drag.steps);
    // Still the page it was: its address, and the recorder it was given.
    expect(await app.driver.getCurrentUrl()).toBe(pageUrl);
    expect(await recorded(app)).not.toBeNull();
  });
});

describe("files dragged from a GTK program with the pointer", () => {
  let app: Kestul;

  beforeAll(async () => {
    app = await Kestul.launch();
    await recordEvents(app, ["drag-drop"]);
    // Pressing the pointer in the other program gives it the focus; pinned, the window stays.
    await app.call("set_pinned", { pinned: true });
  });
  afterAll(async () => {
    await app.close();
  });

  it("reports the files entering and dropped, in the order they were dragged", async () => {
    const title = `drag-source-${process.pid}`;
    const source = spawn("/usr/bin/python3", [dragSource, title, notes, plain], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    try {
      let printed = "";
      source.stdout!.on("data", (chunk: Buffer) => (printed += chunk.toString()));
      await until(
        async () => printed,
        (text) => text.includes("ready"),
        "the drag source",
      );
      const [sourceId] = await until(
        () => windowsNamed(title),
        (ids) => ids.length > 0,
        "the drag source's window",
      );
      const from = await geometry(sourceId!);
      const to = await geometry(await app.window());
      const [x, y] = [from.x + from.width / 2, from.y + from.height / 2];
      const [tx, ty] = [to.x + to.width / 2, to.y + to.height / 2];
      // A person's drag: press, move past GTK's drag threshold, onto the window, a nudge
      // there, then let go; each pause lets the programs see the pointer where it is.
      await run("xdotool", [
        ...["mousemove", String(x), String(y), "mousedown", "1"],
        ...["mousemove", String(x + 12), String(y), "sleep", "0.15"],
        ...["mousemove", String(tx), String(ty), "sleep", "0.15"],
        ...["mousemove", String(tx + 1), String(ty), "sleep", "0.15", "mouseup", "1"],
      ]);
      await until(
        async () => printed,
        (text) => text.includes("drag-end"),
        "the drag to end",
      );
      const found = await until(
        async () => steps(await recorded(app)),
        (found) => found.some((step) => step.type === "drop"),
        "the drop",
      );
      expect(found.filter((step) => step.type !== "over")).toEqual([
        { type: "enter", paths: [notes, plain] },
        { type: "drop", paths: [notes, plain] },
      ]);
      expect(await app.driver.getCurrentUrl()).toBe(pageUrl);
    } finally {
      source.kill("SIGTERM");
    }
  });
});
