// From a key press in the home screen's input bar to the next painted frame, seen from outside
// the program: the frame probe types the key through XTEST into the focused window, as a
// keyboard does, and times the first change of the input field's pixels. A measure inside the
// page (requestAnimationFrame after the input event) would leave out the X server, GTK and
// WebKit's delivery of the key, and the paint itself.
import { FrameProbe, msBetween, rectOf } from "./lib/frameProbe.js";
import { closeAndRemoveData, launchOnHome } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";

const text = "the quick brown fox jumps over the lazy dog and on ";
const warmUp = 5;
const presses = 50;
// About the pace of typing; lets each frame and the page's work end before the next key.
const pauseMs = 150;
const goalMs = 16;

export async function benchKeyToPaint(): Promise<void> {
  const latencies = await signedIn(async (env) => {
    const app = await launchOnHome({ env });
    const probe = FrameProbe.open(await app.window());
    try {
      await probe.watchRegion(await rectOf(app, ".input-bar input"));
      const measured: number[] = [];
      for (let i = 0; i < warmUp + presses; i++) {
        const character = text[i % text.length]!;
        const change = await probe.key(character === " " ? "space" : character);
        if (change.frameNs === undefined) throw new Error("a key press painted nothing");
        if (i >= warmUp) measured.push(msBetween(change.startNs, change.frameNs));
        await sleep(pauseMs);
      }
      return measured;
    } finally {
      probe.close();
      await closeAndRemoveData(app);
    }
  });
  printLatencies(
    "Key press in the home input bar → next painted frame (XTEST key → first changed pixels of the field)",
    latencies,
    goalMs,
  );
}
