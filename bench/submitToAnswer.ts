// From submitting a request to the painted answer, on the real sidecar and the agent's own
// program with a session started ahead, the model API being the stand-in on the service's
// address. Each sample is a program started afresh (its sidecar starts the spare session as
// soon as the page asks for the agent's commands) on a stored thread; once the program is
// idle the request is typed into the thread's reply bar and timed (lib/storedThreadRequest).
import { ModelApi } from "../driver/modelApi.js";
import type { Rect } from "./lib/frameProbe.js";
import { closeAndRemoveData } from "./lib/home.js";
import { printLatencies } from "./lib/latency.js";
import { signedIn } from "./lib/signedIn.js";
import { sleep } from "./lib/sleep.js";
import {
  findAnswerSpot,
  launchWithStoredThread,
  openStoredThread,
  timeRequest,
  typeRequest,
  untilAnswered,
} from "./lib/storedThreadRequest.js";

const samples = 15;
// Lets the page draw the thread and go quiet before Enter.
const settleMs = 300;
export const submitToAnswerGoalMs = 150;

/** One request on a freshly started program. */
async function sample(env: Record<string, string>, spot: Rect): Promise<number> {
  const app = await launchWithStoredThread(env);
  try {
    await openStoredThread(app);
    await typeRequest(app);
    await sleep(settleMs);
    const ms = await timeRequest(app, spot);
    await untilAnswered(app);
    return ms;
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
        const spot = await findAnswerSpot(env);
        const latencies: number[] = [];
        for (let i = 0; i < samples; i++) latencies.push(await sample(env, spot));
        return latencies;
      },
      await modelApi.signIn(),
    );
    printLatencies(
      "Request submitted → answer painted, real sidecar with a session started ahead, the service's agent proxy and the stand-in model API (XTEST Enter → first changed pixels of the answer row)",
      measured,
      submitToAnswerGoalMs,
    );
  } finally {
    await modelApi.stop();
  }
}
