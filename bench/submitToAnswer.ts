// From submitting a request to the painted answer, on the real sidecar and the agent's own
// program with a session started ahead, the model API being the stand-in on the service's
// address. Each sample is a program started afresh (its sidecar starts the spare session as
// soon as the page asks for the agent's commands) on a stored thread; once the program is
// idle the request is typed into the thread's reply bar, and the frame probe presses Enter
// through XTEST and times the first change of the pixels where the answer row appears. That
// spot is blank on the thread's screen until the answer comes: the new request's row lies
// above it and the trace line at the foot. The first sample finds the spot and is not counted.
import { By, Key } from "selenium-webdriver";
import { agentExecutable } from "../tests/e2e/support/kestul.js";
import { ModelApi } from "../tests/e2e/support/modelApi.js";
import { count, latestAnswer, pageClick, untilRows, working } from "../tests/e2e/support/page.js";
import { dataHomeWithThreads } from "../tests/e2e/support/threads.js";
import { until } from "../tests/e2e/support/x11.js";
import { FrameProbe, msBetween, rectOf, type Rect } from "./lib/frameProbe.js";
import { closeAndRemoveData, launchOnHome } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";

const samples = 15;
const stored = { title: "where is the lighthouse", answer: "on the point", ageMs: 60_000 };
const request = "and when does it light up?";
// Lets the page draw the thread and go quiet before Enter.
const settleMs = 300;
const goalMs = 150;

/** One request on a freshly started program; answers the answer row's place. */
async function sample(
  env: Record<string, string>,
  spot: Rect | null,
): Promise<{ ms?: number; spot: Rect }> {
  const { dataHome } = dataHomeWithThreads([stored]);
  const app = await launchOnHome({ executable: agentExecutable, dataHome, env });
  try {
    await pageClick(app, ".conversation-row");
    await until(
      () => count(app, ".thread-msg-assistant"),
      (rows) => rows === 1,
      "the stored thread",
    );
    await app.driver.findElement(By.css(".input-bar input")).sendKeys(request);
    await sleep(settleMs);
    let ms: number | undefined;
    if (spot) {
      const probe = FrameProbe.open(await app.window());
      try {
        await probe.watchRegion(spot);
        const change = await probe.key("Return");
        if (change.frameNs === undefined) throw new Error("no answer was painted within 2 s");
        ms = msBetween(change.startNs, change.frameNs);
      } finally {
        probe.close();
      }
    } else {
      await app.driver.findElement(By.css(".input-bar input")).sendKeys(Key.ENTER);
    }
    await untilRows(app, (rows) => latestAnswer(rows).startsWith("answer: "), "the answer");
    await until(
      () => working(app),
      (busy) => !busy,
      "the run to end",
    );
    return {
      ms,
      spot: spot ?? (await rectOf(app, ".thread-list > .thread-msg-assistant:last-child")),
    };
  } finally {
    await closeAndRemoveData(app);
  }
}

export async function benchSubmitToAnswer(): Promise<void> {
  const modelApi = await ModelApi.start();
  try {
    // The service takes only the tokens it issued.
    const measured = await signedIn(
      async (env) => {
        let { spot } = await sample(env, null);
        const latencies: number[] = [];
        for (let i = 0; i < samples; i++) {
          const taken = await sample(env, spot);
          spot = taken.spot;
          latencies.push(taken.ms!);
        }
        return latencies;
      },
      await modelApi.signIn(),
    );
    printLatencies(
      "Request submitted → answer painted, real sidecar with a session started ahead, the service's agent proxy and the stand-in model API (XTEST Enter → first changed pixels of the answer row)",
      measured,
      goalMs,
    );
  } finally {
    await modelApi.stop();
  }
}
