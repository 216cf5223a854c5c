// A request in a stored thread, on the real sidecar and the agent's own program, timed from
// Enter to the first painted pixels of its answer row. The thread's one stored exchange comes
// from an earlier run, so the agent has no session for it and the request takes the session
// started ahead. The frame probe presses Enter through XTEST and times the first change of the
// pixels where the answer row appears. That spot is blank on the thread's screen until the
// answer comes: the new request's row lies above it and the trace line at the foot. A program
// of its own finds the spot first, with the same thread.
import { By, Key } from "selenium-webdriver";
import { agentExecutable, type Kestul } from "../../driver/kestul.js";
import { count, latestAnswer, pageClick, untilRows, working } from "../../driver/page.js";
import { dataHomeWithThreads } from "../../driver/threads.js";
import { until } from "../../driver/until.js";
import { FrameProbe, msBetween, rectOf, type Rect } from "./frameProbe.js";
import { closeAndRemoveData, launchOnHome } from "./home.js";

const stored = { title: "where is the lighthouse", answer: "on the point", ageMs: 60_000 };
const request = "and when does it light up?";

/** The program with the real sidecar, started on its home screen with the stored thread. */
export function launchWithStoredThread(env: Record<string, string>): Promise<Kestul> {
  const { dataHome } = dataHomeWithThreads([stored]);
  return launchOnHome({ executable: agentExecutable, dataHome, env });
}

export async function openStoredThread(app: Kestul): Promise<void> {
  await pageClick(app, ".conversation-row");
  await until(
    () => count(app, ".thread-msg-assistant"),
    (rows) => rows === 1,
    "the stored thread",
  );
}

/** Types the request into the open thread's reply bar, without sending it. */
export async function typeRequest(app: Kestul): Promise<void> {
  await app.driver.findElement(By.css(".input-bar input")).sendKeys(request);
}

/** Sends the typed request; answers the milliseconds from Enter to the answer's first pixels. */
export async function timeRequest(app: Kestul, spot: Rect): Promise<number> {
  const probe = FrameProbe.open(await app.window());
  try {
    await probe.watchRegion(spot);
    const change = await probe.key("Return");
    if (change.frameNs === undefined) throw new Error("no answer was painted within 2 s");
    return msBetween(change.startNs, change.frameNs);
  } finally {
    probe.close();
  }
}

/** Waits for the answer and the end of the run. */
export async function untilAnswered(app: Kestul): Promise<void> {
  await untilRows(app, (rows) => latestAnswer(rows).startsWith("answer: "), "the answer");
  await until(
    () => working(app),
    (busy) => !busy,
    "the run to end",
  );
}

/** Where the answer row appears, found by a request on a program started for it. */
export async function findAnswerSpot(env: Record<string, string>): Promise<Rect> {
  const app = await launchWithStoredThread(env);
  try {
    await openStoredThread(app);
    await typeRequest(app);
    await app.driver.findElement(By.css(".input-bar input")).sendKeys(Key.ENTER);
    await untilAnswered(app);
    return await rectOf(app, ".thread-list > .thread-msg-assistant:last-child");
  } finally {
    await closeAndRemoveData(app);
  }
}
