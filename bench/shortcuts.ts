// The global shortcuts timed from outside the program: a probe presses the keys through XTEST,
// as a keyboard does, and watches the X server for the window taking the focus or for the
// screenshot's file.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openPatternWindow } from "../driver/otherPrograms.js";
import { ended } from "../driver/busPeer.js";
import { printed } from "../driver/processes.js";
import { geometry } from "../driver/x11.js";
import { until } from "../driver/until.js";
import { closeAndRemoveData, launchOnHome } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import { shortcutFloorExecutable } from "./lib/paths.js";
import { ShortcutProbe, type Outcome } from "./lib/shortcutProbe.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";
import { median, percentile } from "./lib/stats.js";
import { milliseconds } from "./lib/table.js";

const toggle = ["Super_L", "Shift_L", "space"];
const capture = ["Super_L", "Shift_L", "j"];
const warmUp = 5;
// Lets the page finish what showing or hiding set off before the next press.
const pauseMs = 100;
// A show paints within one frame at 60 Hz.
const oneFrameMs = 16.7;

function expect(outcome: Outcome, kind: Outcome["kind"]): number {
  if (outcome.kind !== kind) throw new Error(`expected the window ${kind}, got ${outcome.kind}`);
  return outcome.ms;
}

interface ShowLatencies {
  focused: number[];
  drawn: number[];
}

// Each toggle from hidden to shown, to the window's focus and to its first drawing; the hiding
// press before each is not counted.
async function showLatencies(probe: ShortcutProbe, presses: number): Promise<ShowLatencies> {
  const measured: ShowLatencies = { focused: [], drawn: [] };
  for (let i = 0; i < warmUp + presses; i++) {
    expect(await probe.keys(...toggle), "hidden");
    await sleep(pauseMs);
    const shown = await probe.keys(...toggle);
    const focusedMs = expect(shown, "shown");
    if (i >= warmUp) {
      measured.focused.push(focusedMs);
      measured.drawn.push(shown.drawnMs ?? NaN);
    }
    await sleep(pauseMs);
  }
  return measured;
}

// The same on a bare X11 client that does nothing but map its window and ask for the focus.
async function floorLatencies(presses: number): Promise<ShowLatencies> {
  const floor = spawn(shortcutFloorExecutable, [], { stdio: ["ignore", "pipe", "inherit"] });
  const output = printed(floor);
  try {
    const id = await until(
      async () => output().match(/^window (0x[0-9a-f]+)$/m)?.[1] ?? "",
      (found) => found !== "",
      "the floor's window",
    );
    const probe = ShortcutProbe.open(id);
    try {
      return await showLatencies(probe, presses);
    } finally {
      probe.close();
    }
  } finally {
    await ended(floor);
  }
}

/** From the key press to the window on screen with the focus and to its first drawing, the
 * window hidden before each. */
export async function benchShortcutToWindow(presses = 100): Promise<void> {
  const floor = (await floorLatencies(presses)).focused;
  const latencies = await signedIn(async (env) => {
    const app = await launchOnHome({ env });
    const probe = ShortcutProbe.open(await app.window());
    try {
      return await showLatencies(probe, presses);
    } finally {
      probe.close();
      await closeAndRemoveData(app);
    }
  });
  printLatencies(
    "Super+Shift+Space → window on screen with the focus (XTEST press → the window's FocusIn)",
    latencies.focused,
    12,
    `; a bare X11 client, the floor: median ${milliseconds(median(floor))}, p95 ${milliseconds(percentile(floor, 95))}`,
    20,
  );
  const undrawn = latencies.drawn.filter(Number.isNaN).length;
  if (undrawn > 0) throw new Error(`${undrawn} shows drew nothing into the window within 2 s`);
  printLatencies(
    "Super+Shift+Space → the window's first painted frame (XTEST press → its first drawing)",
    latencies.drawn,
    oneFrameMs,
  );
}

/** From the key press to the PNG file of a 1280 × 800 window that ours partly covers. */
export async function benchCaptureToPng(captures = 20): Promise<void> {
  const directory = mkdtempSync(join(tmpdir(), "bench-shots-"));
  const latencies = await signedIn(async (env) => {
    const app = await launchOnHome({ env: { ...env, TMPDIR: directory } });
    const window = await app.window();
    const probe = ShortcutProbe.open(window);
    // Pinned, the window stays over the other program's window when that one takes the focus.
    await app.call("set_pinned", { pinned: true });
    const ours = await geometry(window);
    const other = await openPatternWindow(1280, 800, ours.x - 300, ours.y - 100);
    try {
      await until(
        () => geometry(other.id),
        (g) => g.viewable,
        "the window to capture",
      );
      const measured: number[] = [];
      for (let i = 0; i < 3 + captures; i++) {
        const written = expect(await probe.file(directory, ...capture), "file");
        if (i >= 3) measured.push(written);
        await sleep(pauseMs);
      }
      return measured;
    } finally {
      probe.close();
      await other.close();
      await closeAndRemoveData(app);
    }
  });
  rmSync(directory, { recursive: true, force: true });
  printLatencies(
    "Super+Shift+J → PNG file of a covered 1280 × 800 window (XTEST press → the file in place)",
    latencies,
    100,
  );
}
