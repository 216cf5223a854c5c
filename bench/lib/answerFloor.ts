// The floor of showing an answer: its HTML, as the page's own renderer writes it, put into a
// bare WebKitGTK page (bench/floor) at the thread panel's size with kestul's style sheet and
// faces, scrolled to its end. Return inserts it; the frame probe times the press to the last
// changed pixels, as for kestul.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildDir } from "../../driver/kestul.js";
import { renderAssistantMessage } from "../../interface/markdown/growingAnswer.js";
import { appWindowsNamed } from "../../driver/x11.js";
import { until } from "../../driver/until.js";
import { FrameProbe, msBetween } from "./frameProbe.js";
import { untilFocused } from "./home.js";
import { launchUntilFirstPaint } from "./launch.js";
import { floorExecutable } from "./paths.js";
import { untilIdle } from "./settle.js";

// The answers' HTML waits in a template, parsed but not laid out; Return puts it into the list.
const page = (html: string) => `<!doctype html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <title>floor</title>
    <link rel="stylesheet" href="style.css" />
    <style>.thread-scroll { height: 100vh; }</style>
  </head>
  <body>
    <div class="thread-scroll"><div class="thread-list"></div></div>
    <template id="answers">${html}</template>
    <script>
      const answers = document.getElementById("answers").innerHTML;
      addEventListener("keydown", (event) => {
        if (event.key !== "Enter") return;
        const list = document.querySelector(".thread-list");
        list.innerHTML = answers;
        list.parentElement.scrollTop = list.parentElement.scrollHeight;
      });
    </script>
  </body>
</html>
`;

/** Milliseconds from Return to the last changed pixels, once per run. */
export async function answerFloor(
  answers: readonly string[],
  panel: { width: number; height: number },
  quietMs: number,
  runs: number,
): Promise<number[]> {
  const dir = mkdtempSync(join(tmpdir(), "bench-answer-floor-"));
  const html = answers
    .map(
      (answer) =>
        `<div class="thread-msg thread-msg-assistant markdown-body">${renderAssistantMessage(answer)}</div>`,
    )
    .join("");
  writeFileSync(join(dir, "index.html"), page(html));
  cpSync(join(buildDir, "interface", "style.css"), join(dir, "style.css"));
  cpSync(join(buildDir, "interface", "fonts"), join(dir, "fonts"), { recursive: true });
  const measured: number[] = [];
  try {
    for (let run = 0; run < runs; run++) {
      const floor = await launchUntilFirstPaint(
        [floorExecutable, "--serve", dir, String(panel.height)],
        process.env,
      );
      try {
        await untilIdle(floor.pid);
        const [window] = await until(
          () => appWindowsNamed("floor"),
          (found) => found.length === 1,
          "the floor's window",
        );
        await untilFocused(window!);
        const probe = FrameProbe.open(window!);
        try {
          await probe.watchRegion({ x: 0, y: 0, ...panel });
          const settled = await probe.settle("Return", quietMs);
          // A machine too busy to paint within the wait leaves this run out.
          if (settled.lastNs === undefined) console.log("the floor painted nothing: run left out");
          else measured.push(msBetween(settled.startNs, settled.lastNs));
        } finally {
          probe.close();
        }
      } finally {
        await floor.stop();
      }
    }
    return measured;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
