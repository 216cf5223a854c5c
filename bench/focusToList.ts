// The home screen with a full thread index (100 threads): from the window gaining the focus,
// on which the page reloads the index, to the painted list, seen from outside the program.
// The window is pinned, so it stays up while another window has the focus; the frame probe
// has the window manager focus it again and times from its FocusIn to the first change of the
// list's pixels. The page is the index's only writer, so a reload finds what is on view and
// would paint nothing: before each round the page's clock (Date.now) moves on a minute, and
// the newest thread's age ("3m ago") is what the reload repaints, as when someone comes back
// to the window after a while.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { appId, type Kestul } from "../driver/kestul.js";
import { click } from "../driver/page.js";
import { focusedWindow, openOtherWindow } from "../driver/x11.js";
import { until } from "../driver/until.js";
import { writeConversations } from "./lib/conversationFixture.js";
import { FrameProbe, msBetween, rectOf } from "./lib/frameProbe.js";
import { closeAndRemoveData, launchOnHome, untilFocused } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";

const run = promisify(execFile);
const threads = 100;
const warmUp = 3;
const rounds = 30;
const minuteMs = 60_000;
// Lets the page take the focus change and go quiet before the next step.
const settleMs = 200;
const goalMs = 16;

// The page's clock, `offsetMs` ahead of the real one.
const moveClock = (app: Kestul, offsetMs: number) =>
  app.driver.executeScript(
    `window.__benchRealNow ??= Date.now;
     const offset = arguments[0];
     Date.now = () => window.__benchRealNow() + offset;`,
    offsetMs,
  );

async function measureRounds(app: Kestul): Promise<number[]> {
  const windowId = await app.window();
  await click(app, ".pin-toggle");
  const other = await openOtherWindow();
  const probe = FrameProbe.open(windowId);
  try {
    await probe.watchRegion(await rectOf(app, ".recent-conversations"));
    const measured: number[] = [];
    for (let round = 1; round <= warmUp + rounds; round++) {
      await run("xdotool", ["windowactivate", other.id]);
      await until(
        focusedWindow,
        (focused) => Number(focused) !== Number(windowId),
        "the other window to take the focus",
      );
      await sleep(settleMs);
      await moveClock(app, round * minuteMs);
      await sleep(settleMs);
      const change = await probe.focus();
      if (change.frameNs === undefined) throw new Error("focus repainted no list");
      if (round > warmUp) measured.push(msBetween(change.startNs, change.frameNs));
      await untilFocused(windowId);
    }
    return measured;
  } finally {
    probe.close();
    await other.close();
  }
}

export async function benchFocusToList(): Promise<void> {
  const dataHome = mkdtempSync(join(tmpdir(), "bench-focus-"));
  // Two minutes old when the rounds begin, so its age shows in minutes throughout.
  writeConversations(join(dataHome, appId), threads, 199, 1024, Date.now() - 2 * minuteMs);
  try {
    const measured = await signedIn(async (env) => {
      const app = await launchOnHome({ env, dataHome });
      try {
        return await measureRounds(app);
      } finally {
        await closeAndRemoveData(app);
      }
    });
    printLatencies(
      `Home with ${threads} threads: window focused → painted list (FocusIn → first changed pixels of the list)`,
      measured,
      goalMs,
    );
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
}
