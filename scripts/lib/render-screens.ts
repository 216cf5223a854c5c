// Drives the real program through each of its screens on the test desktop and saves a picture
// of the window for each, for a person to look at. Run by scripts/screens.
//   render-screens.ts OUT_DIR
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { By, Key } from "selenium-webdriver";
import { installRecordingBrowser } from "../../driver/browser.js";
import { dragFiles } from "../../driver/drag.js";
import * as keyring from "../../driver/keyring.js";
import { Kestul } from "../../driver/kestul.js";
// The page's own click: the pointer moved through the window for each picture can still be
// sending its events, among which a click of the WebDriver pointer may land on another row.
import { count, pageClick as click } from "../../driver/page.js";
import { Service } from "../../driver/service.js";
import { dataHomeWithThread, dataHomeWithThreads, sampleThreads } from "../../driver/threads.js";
import { geometry } from "../../driver/x11.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);
const out = process.argv[2] ?? "build/screens";

// Waits for the window to take `height`, the faces to load and the last change to be painted,
// then saves the window as OUT_DIR/NAME.png.
async function capture(app: Kestul, name: string, height: number): Promise<void> {
  const window = await app.window();
  await until(
    () => geometry(window),
    (g) => g.viewable && g.height === height,
    `${name}: the window at ${height} px`,
  );
  await until(
    () => app.driver.executeScript("return document.fonts.status"),
    (status) => status === "loaded",
    `${name}: the faces`,
  );
  // The pointer through the window and off it, so that no row keeps a hover fill from a click.
  const g = await geometry(window);
  await run("xdotool", ["mousemove", String(g.x + g.width - 2), String(g.y + 2)]);
  await run("xdotool", ["mousemove", "0", "0"]);
  // Colour transitions run out; the moving bars' endless animation is no transition.
  await until(
    () =>
      app.driver.executeScript(
        "return document.getAnimations().filter((a) => a instanceof CSSTransition).length",
      ),
    (running) => running === 0,
    `${name}: the transitions`,
  );
  await app.driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
  const file = join(out, `${name}.png`);
  await run("import", ["-window", window, file]);
  console.log(`${file}`);
}

async function launch(dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"))): Promise<Kestul> {
  installRecordingBrowser(dataHome);
  return Kestul.launch({ dataHome });
}

async function typeInto(app: Kestul, css: string, ...keys: string[]): Promise<void> {
  await app.driver.findElement(By.css(css)).sendKeys(...keys);
}

async function signedOut(service: Service): Promise<void> {
  await keyring.clear("session_token");
  const app = await launch();
  try {
    await capture(app, "01-welcome", 200);
    // The first sign-in finds no service answering; the second one goes through.
    service.faults.fail("/api/auth/session", 0);
    await click(app, ".te-row-primary");
    await capture(app, "01-welcome-service-not-answering", 226);
    await click(app, ".te-row-primary");
    await capture(app, "02-waiting-for-browser", 232);
  } finally {
    await app.close();
    service.faults.reset();
  }
}

async function home(name: string, threads: number, height: number): Promise<void> {
  const app = await launch(dataHomeWithThreads(sampleThreads.slice(0, threads)).dataHome);
  try {
    await capture(app, name, height);
  } finally {
    await app.close();
  }
}

// The window ends where the open slash menu ends on the home screen.
async function menuBottom(app: Kestul): Promise<number> {
  return app.driver.executeScript<number>(
    `return Math.ceil(document.querySelector(".slash-menu").getBoundingClientRect().bottom)`,
  );
}

async function untilHome(app: Kestul): Promise<void> {
  await until(
    () => count(app, ".input-row input"),
    (inputs) => inputs === 1,
    "the home screen",
  );
}

async function openSlashMenu(app: Kestul): Promise<void> {
  await untilHome(app);
  // The menu opens once the agent's commands have come.
  await typeInto(app, ".input-row input", "/");
  await until(
    () => count(app, ".slash-menu-item"),
    (items) => items > 0,
    "the agent's commands",
  );
}

async function homeWithFiles(): Promise<void> {
  const folder = mkdtempSync(join(tmpdir(), "kestul-screens-files-"));
  const files = [
    "screenshot 2026-03-14 at 09.41.07.png",
    "notes.md",
    "a-rather-long-file-name-for-the-quarterly-report-draft.pdf",
    "0042-add-the-thread-index-to-conversations.sql",
    "Cargo.toml",
  ].map((name) => join(folder, name));
  for (const file of files) writeFileSync(file, "");
  const app = await launch();
  try {
    await untilHome(app);
    await dragFiles(await app.window(), "drop", files);
    await capture(app, "11-home-files-attached", 72 + 2 * 36);
  } finally {
    await app.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

async function slashMenuOnHome(name: string, threads: number): Promise<void> {
  const app = await launch(dataHomeWithThreads(sampleThreads.slice(0, threads)).dataHome);
  try {
    await openSlashMenu(app);
    await capture(app, name, await menuBottom(app));
  } finally {
    await app.close();
  }
}

// An answer with the Markdown an agent writes most: a heading, a task list, a table with a
// struck-through cell, and code.
const markdownAnswer = `## what is left before the release

- [x] move the thread index into a key of its own
- [x] sign the archive with the release key
- [ ] write the release notes
- [ ] tag \`v0.0.4\`

| step | state | owner |
|---|---|---|
| build | ~~failing~~ green | ci |
| package | waiting | release |

\`\`\`sh
scripts/release --key tests/updates/local.key --out dist
\`\`\`
`;

// An answer in the scripts of every subset of the two faces but plain latin, in text and code.
const mixedScriptsAnswer = `## zażółć gęślą jaźń — příliš žluťoučký kůň

- по-русски: съешь же ещё этих мягких французских булок
- ελληνικά: ξεσκεπάζω την ψυχοφθόρα βδελυγμία
- tiếng việt: tôi có thể ăn thủy tinh mà không hại gì
- ἀρχαῖα: ἐν ἀρχῇ ἦν ὁ λόγος
- старые буквы: ѳеодоръ, ѣдокъ, ѵѵѳ

\`Łódź — Москва — Αθήνα — Hà Nội — Ѣ\`
`;

// A stored thread whose one answer is `answer`, opened from home and saved as NAME.
async function threadWithAnswer(name: string, question: string, answer: string): Promise<void> {
  const { dataHome } = dataHomeWithThread(question, [
    { type: "user", content: question },
    { type: "assistant", content: answer },
  ]);
  const app = await launch(dataHome);
  try {
    await untilHome(app);
    await until(
      () => count(app, ".conversation-row"),
      (rows) => rows === 1,
      "the thread's row",
    );
    await click(app, ".conversation-row");
    await until(
      () => count(app, ".markdown-body li"),
      (items) => items > 0,
      "the rendered answer",
    );
    await capture(app, name, 500);
  } finally {
    await app.close();
  }
}

async function signedIn(): Promise<void> {
  await keyring.store("session_token", "screens-token");
  await home("03-home-no-threads", 0, 72);
  await home("04-home-one-thread", 1, 90);
  await homeWithFiles();
  await slashMenuOnHome("12-slash-menu-no-threads", 0);
  await slashMenuOnHome("13-slash-menu-one-thread", 1);

  const app = await launch(dataHomeWithThreads(sampleThreads).dataHome);
  try {
    await capture(app, "05-home-four-or-more-threads", 238);

    await openSlashMenu(app);
    await typeInto(app, ".input-row input", Key.ARROW_DOWN);
    await capture(app, "06-slash-menu", 238);
    await typeInto(app, ".input-row input", Key.ESCAPE);

    // A finished turn with a tool call, then one that keeps the agent at work.
    await typeInto(
      app,
      ".input-row input",
      'scenario:tool Read {"file_path":"/etc/hostname"}',
      Key.ENTER,
    );
    await until(
      () => count(app, ".thread-tool-row"),
      (rows) => rows === 1,
      "the tool row",
    );
    await until(
      () => count(app, ".stop-button"),
      (buttons) => buttons === 0,
      "the first turn to end",
    );
    await typeInto(app, ".input-row input", "scenario:hang", Key.ENTER);
    await until(
      () => count(app, ".thinking-bar"),
      (bars) => bars === 1,
      "the agent at work",
    );
    await capture(app, "07-conversation-busy", 500);
    await typeInto(app, ".input-row input", Key.ESCAPE); // stops the run
    await until(
      () => count(app, ".thinking-bar"),
      (bars) => bars === 0,
      "the run to stop",
    );

    // A request for a tool, unfolded to the exact command, then denied.
    await typeInto(
      app,
      ".input-row input",
      'scenario:permission Bash {"command":"rm -rf build && cmake -S . -B build -G Ninja","description":"Rebuild from scratch"}',
      Key.ENTER,
    );
    await until(
      () => count(app, ".approval-prompt"),
      (cards) => cards === 1,
      "the approval card",
    );
    await click(app, ".approval-expand-toggle");
    await capture(app, "15-approval-card-unfolded", 500);
    await click(app, '.approval-btn[data-decision="deny"]');
    await until(
      () => count(app, ".thinking-bar"),
      (bars) => bars === 0,
      "the denied run to end",
    );
    await typeInto(app, ".input-row input", Key.ESCAPE); // back home

    await click(app, ".more-button");
    await typeInto(app, ".conversation-search input", "  The ");
    await capture(app, "08-all-threads-filtered", 520);
    await typeInto(app, ".conversation-search input", "Kubernetes");
    await capture(app, "09-all-threads-no-match", 520);
    await click(app, ".back-button");

    await click(app, ".profile-avatar");
    await click(app, ".settings-action-row.danger");
    await capture(app, "10-settings-delete-confirmation", 500);
  } finally {
    await app.close();
  }
  try {
    await threadWithAnswer(
      "14-thread-markdown-answer",
      "what is left before the release?",
      markdownAnswer,
    );
    await threadWithAnswer("16-thread-mixed-scripts", "say it in every script", mixedScriptsAnswer);
  } finally {
    await keyring.clear("session_token");
  }
}

const service = await Service.behindFaults();
try {
  await signedOut(service);
  await signedIn();
} finally {
  await service.stop();
}
