// The agent's way to the on-device model: the host says whether the model can run, and runs
// the prompts the agent sends; the agent hears back under the request's id.

import type { LocalLlmAvailability, PageRequest } from "../../protocol/sidecarLines";
import { failureText } from "../host/bridge";
import type { LocalModelHost } from "../host/ports";
import { ignore } from "../lib/ignore";
import { taggedLog } from "../lib/log";

const agentLog = taggedLog("useClaudeQuery");

export class LocalModelRelay {
  private known: LocalLlmAvailability = "unavailable_unknown";

  constructor(private readonly host: LocalModelHost) {}

  /** What the host last said of the model; "unavailable_unknown" until it says anything. */
  get availability(): LocalLlmAvailability {
    return this.known;
  }

  /** Asks the host once, without waiting; a failed probe leaves the availability unknown. */
  probe(): void {
    this.host.localLlmAvailability().then(
      (availability) => {
        this.known = availability;
        agentLog.log("local LLM availability:", availability);
      },
      (failure) => agentLog.warn("availability probe failed:", failure),
    );
  }

  /**
   * Runs the agent's prompt on the model and sends the text, or the failure's text, back
   * whenever it comes; other requests and messages go on meanwhile. A failed send is dropped:
   * the process it was for has gone.
   */
  relay(requestId: string, prompt: string, send: (message: PageRequest) => Promise<void>): void {
    this.host
      .localLlmGenerate(prompt)
      .then(
        (text): PageRequest => ({ type: "local_llm_result", requestId, text }),
        (failure): PageRequest => ({
          type: "local_llm_result",
          requestId,
          error: failureText(failure),
        }),
      )
      .then(send)
      .catch(ignore);
  }
}
