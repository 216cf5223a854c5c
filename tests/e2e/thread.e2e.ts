// The thread's screen on the real program: where a trimmed history starts, the follower and
// its jump pill, and the look of answers.
import { afterEach, beforeAll, afterAll, describe, expect, it } from "vitest";
import * as keyring from "../../driver/keyring.js";
import { Kestul } from "../../driver/kestul.js";
import {
  ask,
  click,
  count,
  pageClick,
  tokenColours,
  untilHome,
  working,
} from "../../driver/page.js";
import {
  dataHomeWithLongThread,
  dataHomeWithThread,
  dataHomeWithThreads,
} from "../../driver/threads.js";
import { until } from "../../driver/until.js";
import { renderAssistantMessage } from "../../interface/markdown/growingAnswer.js";

let app: Kestul | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
});
beforeAll(() => keyring.store("session_token", "thread-test-token"));
afterAll(() => keyring.clear("session_token"));

interface ThreadLayout {
  rowsBeforeMarker: number | null;
  markerText: string | null;
  afterMarker: string | null;
}

async function layout(app: Kestul): Promise<ThreadLayout> {
  return app.driver.executeScript<ThreadLayout>(
    `const list = [...document.querySelectorAll(".thread-list > *")];
     const at = list.findIndex((row) => row.classList.contains("thread-truncation"));
     return {
       rowsBeforeMarker: at === -1 ? null : at,
       markerText: at === -1 ? null : list[at].textContent,
       afterMarker: at === -1 ? null : list[at + 1].textContent.slice(0, 20),
     };`,
  );
}

async function scrollTop(app: Kestul, top: number | "end"): Promise<void> {
  await app.driver.executeScript(
    `const scroll = document.querySelector(".thread-scroll");
     scroll.scrollTop = arguments[0] === "end" ? scroll.scrollHeight : arguments[0];
     scroll.dispatchEvent(new Event("scroll"));`,
    top,
  );
}

// The program on the long thread's screen, its four stored rows drawn.
async function openLongThread(): Promise<Kestul> {
  const opened = await Kestul.launch({ dataHome: dataHomeWithLongThread().dataHome });
  await untilHome(opened);
  await click(opened, ".conversation-row");
  await until(
    () => count(opened, ".thread-msg"),
    (rows) => rows === 4,
    "the stored rows",
  );
  return opened;
}

describe("a long stored thread", () => {
  it("marks where the agent's prompt starts once a follow-up trims the history", async () => {
    app = await openLongThread();
    expect(await count(app, ".thread-truncation")).toBe(0);
    await ask(app, "and now?");
    const seen = await until(
      () => layout(app!),
      (found) => found.rowsBeforeMarker !== null,
      "the truncation marker",
    );
    // The first turn no longer fits the prompt: the marker stands before the first one kept.
    expect(seen.markerText).toBe("— earlier messages trimmed —");
    expect(seen.rowsBeforeMarker).toBeGreaterThanOrEqual(1);
    expect(seen.rowsBeforeMarker).toBeLessThanOrEqual(3);
  });

  it("follows new rows at the end, and offers the jump back when scrolled up", async () => {
    app = await openLongThread();
    await scrollTop(app, 0);
    // A follow-up in a stored thread carries the history, so the stand-in echoes it in pieces.
    await ask(app, "and now?");
    await until(
      () => count(app!, ".thread-msg-assistant"),
      (answers) => answers > 2,
      "the answer's rows",
    );
    await until(
      () => count(app!, ".thread-jump-pill"),
      (pills) => pills === 1,
      "the jump pill",
    );
    const top = await app.driver.executeScript<number>(
      `return document.querySelector(".thread-scroll").scrollTop;`,
    );
    expect(top).toBe(0); // the reader who scrolled up is left where they are
    await pageClick(app, ".thread-jump-pill");
    await until(
      () => count(app!, ".thread-jump-pill"),
      (pills) => pills === 0,
      "the pill to go",
    );
    await until(
      () =>
        app!.driver.executeScript<number>(
          `const s = document.querySelector(".thread-scroll");
           return s.scrollHeight - s.scrollTop - s.clientHeight;`,
        ),
      (distance) => distance <= 48,
      "the thread at its end",
    );
    await until(
      () => working(app!),
      (busy) => !busy,
      "the run to end",
    );
  });
});

// An answer of `sections` sections, each a heading, a paragraph, a list, code and a table.
function longAnswer(name: string, sections: number): string {
  return Array.from(
    { length: sections },
    (_, i) =>
      `## ${name} ${i}\n\nSome *text* with a [link](https://example.com/${i}) and \`code\`.\n\n` +
      `- one\n- two\n  1. nested\n\n\`\`\`ts\nconst a${i} = ${i};\n\`\`\`\n\n| a | b |\n| - | - |\n| ${i} | x |\n`,
  ).join("\n");
}

describe("a thread of long answers", () => {
  it("lays in every block of each answer, in order, as one whole render, and stays at the end", async () => {
    const answers = [longAnswer("first", 300), longAnswer("second", 600)];
    const { dataHome } = dataHomeWithThread(
      "long answers",
      answers.flatMap((content) => [
        { type: "user" as const, content: "more" },
        { type: "assistant" as const, content },
      ]),
    );
    app = await Kestul.launch({ dataHome });
    await untilHome(app);
    await click(app, ".conversation-row");
    // Each answer's HTML against the whole answer's, both read back from the page's own nodes.
    const same = await until(
      () =>
        app!.driver.executeScript<boolean[]>(
          `return [...document.querySelectorAll(".markdown-body")].map((body, i) => {
             const whole = document.createElement("template");
             whole.innerHTML = arguments[0][i];
             return body.innerHTML === whole.innerHTML;
           });`,
          answers.map(renderAssistantMessage),
        ),
      (found) => found.length === 2 && found.every(Boolean),
      "every block of both answers",
      60_000,
    );
    expect(same).toEqual([true, true]);
    const fromEnd = await app.driver.executeScript<number>(
      `const scroll = document.querySelector(".thread-scroll");
       return scroll.scrollHeight - scroll.scrollTop - scroll.clientHeight;`,
    );
    expect(fromEnd).toBeLessThanOrEqual(1);
  });
});

describe("answers", () => {
  it("show headings in lower case and nothing with rounded corners or shadows", async () => {
    app = await Kestul.launch();
    await untilHome(app);
    await ask(app, "scenario:result-only # Big Title");
    const look = await until(
      () =>
        app!.driver.executeScript<{ transform: string; text: string } | null>(
          `const h = document.querySelector(".markdown-body h1");
           return h ? { transform: getComputedStyle(h).textTransform, text: h.textContent } : null;`,
        ),
      (found) => found !== null,
      "the heading",
    );
    expect(look).toEqual({ transform: "lowercase", text: "Big Title" });
    const rounded = await app.driver.executeScript<string[]>(
      `return [...document.querySelectorAll("*")]
         .filter((e) => { const s = getComputedStyle(e);
           return s.borderRadius !== "0px" || s.boxShadow !== "none"; })
         .map((e) => e.className || e.tagName);`,
    );
    expect(rounded).toEqual([]);
  });

  it("draw a task list as boxes, ticked ones filled with the accent, and without bullets", async () => {
    const { dataHome } = dataHomeWithThreads([
      { title: "what is left", answer: "- [x] done\n- [ ] todo", ageMs: 60_000 },
    ]);
    app = await Kestul.launch({ dataHome });
    await untilHome(app);
    await click(app, ".conversation-row");
    // Each box as drawn, its colours named after the look's tokens.
    const boxes = await until(
      () =>
        app!.driver.executeScript<Record<string, unknown>[]>(
          `${tokenColours}
           const tokens = ["--te-orange", "--te-ink"].map((token) => [tokenColour(token), token]);
           const named = (colour) =>
             (tokens.find(([c]) => c === colour) ?? [, colour === "rgba(0, 0, 0, 0)" ? "none" : colour])[1];
           return [...document.querySelectorAll(".markdown-body li")].map((item) => {
             const box = item.querySelector("input");
             const style = getComputedStyle(box);
             const { width, height } = box.getBoundingClientRect();
             return {
               text: item.textContent.trim(),
               bullet: getComputedStyle(item).listStyleType,
               ticked: box.checked,
               disabled: box.disabled,
               size: Math.round(width) + "x" + Math.round(height),
               border: style.borderTopStyle + " " + style.borderTopWidth + " " + named(style.borderTopColor),
               fill: named(style.backgroundColor),
               shown: style.visibility === "visible" && style.display !== "none" && style.opacity === "1",
             };
           });`,
        ),
      (found) => found.length === 2,
      "the task list",
    );
    const box = { bullet: "none", disabled: true, shown: true };
    expect(boxes).toEqual([
      {
        ...box,
        text: "done",
        ticked: true,
        size: "12x12",
        border: "solid 1px --te-orange",
        fill: "--te-orange",
      },
      {
        ...box,
        text: "todo",
        ticked: false,
        size: "12x12",
        border: "solid 1px --te-ink",
        fill: "none",
      },
    ]);
  });
});
