// Long answers, seen from outside the program. A stored thread opened with Return on its row,
// timed from the press to the last changed pixels of the window (nothing changes for a while
// after), then opened again from the home screen; beside it the floor, the same answers' HTML
// put into a bare WebKitGTK page (lib/answerFloor). Then an answer streamed by the stand-in
// sidecar in pieces of 2 KB, 50 ms apart: from each piece written to the first changed pixels
// of the thread after it, while a key is typed into the reply bar now and then and timed to
// its echo. Throughout, the page's longest main-thread task (lib/gapMeter); after the largest
// thread, the memory of the program and its WebKit processes back on the home screen.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Kestul } from "../driver/kestul.js";
import { ask, count, untilHome } from "../driver/page.js";
import { dataHomeWithThread, type SeedMessage } from "../driver/threads.js";
import { writtenLines } from "../driver/transcript.js";
import { until } from "../driver/until.js";
import { answerFloor } from "./lib/answerFloor.js";
import { FrameProbe, msBetween, rectOf, type Settled } from "./lib/frameProbe.js";
import { startGapMeter, stopGapMeter } from "./lib/gapMeter.js";
import { closeAndRemoveData, launchOnHome } from "./lib/home.js";
import { codeBlockAnswer, markdownAnswer } from "./lib/markdownAnswer.js";
import { summedPss, webProcessTree } from "./lib/processTree.js";
import { untilIdle } from "./lib/settle.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";
import { median } from "./lib/stats.js";
import { megabytes, milliseconds, printTable, ratio, verdict } from "./lib/table.js";

const runs = 3;
// The conversation screen's window, in logical pixels.
const panel = { width: 680, height: 500 };
// Longer than any pause between the stages of a paint, even a whole answer rendered on the
// page's main thread of a loaded machine: the last change is the last.
const quietMs = 8_000;
// Back on the home screen, which paints in one go.
const homeQuietMs = 1_000;
const pieceSize = 2048;
const pieceGapMs = 50;
const streamLength = 500 * 1024;
const keyGapMs = 150;
const kilobyte = 1024;

const openGoalMs = 150;
const reopenGoalMs = 50;
const taskGoalMs = 50;
const echoGoalMs = 16;
const pssGoalBytes = 10e6;

const sizes = [
  { label: "20 KB", answers: [20 * kilobyte] },
  { label: "100 KB", answers: [100 * kilobyte] },
  { label: "200 KB", answers: [200 * kilobyte] },
  { label: "2×200 KB", answers: [200 * kilobyte, 200 * kilobyte] },
  { label: "1 MB", answers: [1024 * kilobyte] },
];

interface OpenFigures {
  openMs: number;
  reopenMs: number;
  longestTaskMs: number;
  homePss: number;
  backHomePss: number;
}

const spread = (values: readonly number[]) =>
  values.length === 0
    ? "—"
    : `${milliseconds(Math.min(...values), 0)} / ${milliseconds(median(values), 0)} / ${milliseconds(Math.max(...values), 0)}`;

const pssOf = (app: Kestul) => summedPss(webProcessTree(app.pid));

function threadOf(answers: readonly string[]): SeedMessage[] {
  return answers.flatMap((content, i) => [
    { type: "user" as const, content: `show me part ${i + 1}` },
    { type: "assistant" as const, content },
  ]);
}

// Return on the focused row of the home screen, to the last change of the window, or to when the
// page had drawn every answer as Markdown, if that came later: a page that stalls for longer
// than the quiet that ends a watch has not painted its last screen when the watch ends.
async function openWithReturn(
  app: Kestul,
  probe: FrameProbe,
  answers: number,
): Promise<{ ms: number; task: number }> {
  await app.driver.executeScript(`document.querySelector(".conversation-row").focus();`);
  await startGapMeter(app);
  let drawnNs = 0n;
  const drawn = until(
    () => count(app, ".thread-msg-assistant.markdown-body:not(.thread-msg-plain)"),
    (shown) => shown === answers,
    "the answers as Markdown",
    120_000,
  ).then(() => (drawnNs = process.hrtime.bigint()));
  const settled: Settled = await probe.settle("Return", quietMs);
  if (settled.lastNs === undefined) throw new Error("opening the thread painted nothing");
  await drawn;
  const task = await stopGapMeter(app);
  const endNs = drawnNs > settled.lastNs ? drawnNs : settled.lastNs;
  return { ms: msBetween(settled.startNs, endNs), task };
}

async function openAndReopen(
  env: Record<string, string>,
  answers: readonly string[],
): Promise<OpenFigures> {
  const { dataHome } = dataHomeWithThread("a long answer", threadOf(answers));
  const app = await launchOnHome({ env, dataHome });
  const probe = FrameProbe.open(await app.window());
  try {
    const scale = await app.driver.executeScript<number>("return window.devicePixelRatio;");
    await probe.watchRegion({
      x: 0,
      y: 0,
      width: panel.width * scale,
      height: panel.height * scale,
    });
    const homePss = pssOf(app);
    const open = await openWithReturn(app, probe, answers.length);
    await probe.settle("Escape", homeQuietMs);
    await untilHome(app);
    const reopen = await openWithReturn(app, probe, answers.length);
    await probe.settle("Escape", homeQuietMs);
    await untilHome(app);
    await untilIdle(app.pid);
    return {
      openMs: open.ms,
      reopenMs: reopen.ms,
      longestTaskMs: Math.max(open.task, reopen.task),
      homePss,
      backHomePss: pssOf(app),
    };
  } finally {
    probe.close();
    await closeAndRemoveData(app);
  }
}

interface StreamFigures {
  /** From each piece written to the first change after it; none for a piece never followed by one. */
  delaysMs: (number | undefined)[];
  pieces: number;
  changes: number;
  lastPieceMs: number;
  longestTaskMs: number;
  echoesMs: number[];
}

const isAnswerPiece = (message: Record<string, unknown>) =>
  message.type === "message" && (message.message as { type?: string }).type === "assistant";

async function streamOnce(env: Record<string, string>, answer: string): Promise<StreamFigures> {
  const dir = mkdtempSync(join(tmpdir(), "bench-long-stream-"));
  const answerFile = join(dir, "answer.md");
  const timesFile = join(dir, "output-times.txt");
  writeFileSync(answerFile, answer);
  const app = await launchOnHome({ env: { ...env, KESTUL_STANDIN_OUTPUT_TIMES: timesFile } });
  const window = await app.window();
  const probe = FrameProbe.open(window);
  const keys = FrameProbe.open(window);
  try {
    await ask(app, `scenario:stream-file ${answerFile} ${pieceSize} ${pieceGapMs}`);
    await until(
      () => count(app, ".thread-msg-assistant"),
      (shown) => shown === 1,
      "the answer's first piece",
    );
    await probe.watchRegion(await rectOf(app, ".thread-scroll"));
    await keys.watchRegion(await rectOf(app, ".input-bar input"));
    const streamMs = (answer.length / pieceSize) * pieceGapMs;
    await startGapMeter(app);
    const watching = probe.watch(streamMs + 3_000);
    const echoesMs: number[] = [];
    for (let typed = 0; typed * keyGapMs < streamMs; typed++) {
      const echo = await keys.key("a");
      if (echo.frameNs !== undefined) echoesMs.push(msBetween(echo.startNs, echo.frameNs));
      await sleep(keyGapMs);
    }
    const { startNs, changesNs } = await watching;
    const longestTaskMs = await stopGapMeter(app);
    const sent = writtenLines(timesFile)
      .filter((line) => isAnswerPiece(line.message) && line.ns >= startNs)
      .map((line) => line.ns);
    const delaysMs = sent.map((ns) => {
      const change = changesNs.find((at) => at >= ns);
      return change === undefined ? undefined : msBetween(ns, change);
    });
    return {
      delaysMs,
      pieces: sent.length,
      changes: changesNs.length,
      lastPieceMs: msBetween(sent.at(-1)!, changesNs.at(-1)!),
      longestTaskMs,
      echoesMs,
    };
  } finally {
    probe.close();
    keys.close();
    await closeAndRemoveData(app);
    rmSync(dir, { recursive: true, force: true });
  }
}

// The pieces whose delays describe the answer at a length: the first 50 KB and the last.
function delaysAround(figures: readonly StreamFigures[], atStart: boolean): number[] {
  const band = Math.ceil((50 * kilobyte) / pieceSize);
  return figures.flatMap((run) => {
    const part = atStart ? run.delaysMs.slice(0, band) : run.delaysMs.slice(-band);
    return part.map((ms) => ms ?? Number.POSITIVE_INFINITY);
  });
}

async function benchOpening(env: Record<string, string>): Promise<void> {
  const rows: string[][] = [];
  let largest: OpenFigures[] = [];
  for (const size of sizes) {
    const answers = size.answers.map(markdownAnswer);
    const floor = await answerFloor(answers, panel, quietMs, runs);
    const kestul: OpenFigures[] = [];
    for (let run = 0; run < runs; run++) kestul.push(await openAndReopen(env, answers));
    const open = kestul.map((figures) => figures.openMs);
    const reopen = kestul.map((figures) => figures.reopenMs);
    const task = median(kestul.map((figures) => figures.longestTaskMs));
    const floorMs = floor.length > 0 ? median(floor) : Number.NaN;
    const openGoal = Math.max(openGoalMs, 1.1 * (floorMs || 0));
    console.log(
      `${size.label}: open ${spread(open)}, floor ${spread(floor)}, reopen ${spread(reopen)}`,
    );
    rows.push([
      size.label,
      spread(open),
      spread(floor),
      ratio(median(open) / floorMs),
      `${verdict(median(open) <= openGoal)} (≤ ${milliseconds(openGoal, 0)})`,
      spread(reopen),
      verdict(median(reopen) <= reopenGoalMs),
      milliseconds(task, 0),
      verdict(task <= taskGoalMs),
    ]);
    largest = kestul;
  }
  printTable(
    `Opening a stored thread (Return → last changed pixels of the window), then again from home; floor: the answers' HTML inserted into a bare WebKitGTK page; min / median / max of ${runs} runs`,
    [
      "answers",
      "open",
      "floor",
      "ratio",
      "open goal",
      "reopen",
      `≤ ${reopenGoalMs} ms`,
      "longest task",
      `≤ ${taskGoalMs} ms`,
    ],
    rows,
  );
  const grown = median(largest.map((figures) => figures.backHomePss - figures.homePss));
  printTable(
    `PSS of the program and its WebKit processes, home → ${sizes.at(-1)!.label} thread opened twice → home, median of ${runs} runs`,
    ["home", "back home", "grown", "goal", "result"],
    [
      [
        megabytes(median(largest.map((figures) => figures.homePss))),
        megabytes(median(largest.map((figures) => figures.backHomePss))),
        megabytes(grown),
        `≤ ${megabytes(pssGoalBytes)}`,
        verdict(grown <= pssGoalBytes),
      ],
    ],
  );
}

async function benchStreaming(env: Record<string, string>): Promise<void> {
  const rows: string[][] = [];
  const kinds = [
    { label: "mixed Markdown", answer: markdownAnswer(streamLength) },
    { label: "one code block", answer: codeBlockAnswer(streamLength) },
  ];
  for (const kind of kinds) {
    const figures: StreamFigures[] = [];
    for (let run = 0; run < runs; run++) figures.push(await streamOnce(env, kind.answer));
    const early = delaysAround(figures, true);
    const late = delaysAround(figures, false);
    const last = figures.map((run) => run.lastPieceMs);
    const echoes = figures.flatMap((run) => run.echoesMs);
    const task = median(figures.map((run) => run.longestTaskMs));
    rows.push([
      kind.label,
      `${milliseconds(median(early), 0)} / ${milliseconds(Math.max(...early), 0)}`,
      `${milliseconds(median(late), 0)} / ${milliseconds(Math.max(...late), 0)}`,
      `${median(figures.map((run) => run.changes))} / ${median(figures.map((run) => run.pieces))}`,
      spread(last),
      milliseconds(task, 0),
      `${milliseconds(median(echoes), 0)} / ${milliseconds(Math.max(...echoes), 0)} ${verdict(median(echoes) <= echoGoalMs)}`,
    ]);
  }
  printTable(
    `Streaming ${megabytes(streamLength)} in ${pieceSize / kilobyte} KB pieces ${pieceGapMs} ms apart (piece written → first changed pixels of the thread after it), ${runs} runs`,
    [
      "answer",
      "piece, first 50 KB: median / max",
      "piece, last 50 KB",
      "paints / pieces",
      "last piece, min / median / max",
      "longest task",
      `key echo median / max (≤ ${echoGoalMs} ms)`,
    ],
    rows,
  );
}

export async function benchLongAnswer(): Promise<void> {
  await signedIn(async (env) => {
    await benchOpening(env);
    await benchStreaming(env);
  });
}
