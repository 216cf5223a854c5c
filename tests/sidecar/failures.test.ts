import { describe, expect, it } from "vitest";
import { describeFailure } from "../../sidecar/failures";

const proxyUrl = "http://127.0.0.1:8787";
const apiFailure = (status: number | null, text: string) =>
  describeFailure({ subtype: "success", status, text, errors: [] }, proxyUrl);

describe("a failed run in words", () => {
  it.each<[string, number | null, string, string]>([
    [
      "the service's own message, without the program's advice",
      500,
      "API Error: 500 no upstream API key is configured: set upstream_key_file. This is a server-side issue, usually temporary — try again in a moment. If it persists, check your inference gateway (127.0.0.1:8787).",
      "the kestul service could not get an answer from the model (500): no upstream API key is configured: set upstream_key_file",
    ],
    [
      "a refused sign-in",
      401,
      "Failed to authenticate. API Error: 401 the account token is not valid",
      "the kestul service did not accept this device's sign-in (401): the account token is not valid — sign out and sign in again",
    ],
    [
      "a body that was not in the API's error form",
      502,
      'API Error: 502 {"type":"error","error":{"type":"api_error","message":"upstream unreachable"}}',
      "the kestul service could not get an answer from the model (502): upstream unreachable",
    ],
    [
      "the program's own words where it names no API error",
      404,
      "There's an issue with the selected model (claude-x).",
      "the kestul service could not get an answer from the model (404): There's an issue with the selected model (claude-x).",
    ],
    [
      "no answer at all",
      null,
      "API Error: Connection refused (ECONNREFUSED)",
      "the agent cannot reach the kestul service at http://127.0.0.1:8787 — check that the service runs there: Connection refused (ECONNREFUSED)",
    ],
  ])("%s", (_, status, text, expected) => {
    expect(apiFailure(status, text)).toBe(expected);
  });

  it("tells a run that stopped for another reason by the program's errors", () => {
    expect(
      describeFailure(
        {
          subtype: "error_max_budget_usd",
          status: null,
          text: "",
          errors: ["over budget", "stopped"],
        },
        proxyUrl,
      ),
    ).toBe("the agent stopped: over budget; stopped");
  });
});
