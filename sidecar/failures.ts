// A failed run told in words a person can act on. The agent's program reports a failed
// request to its model API as a result whose text reads like "API Error: 500 <the API's
// message>"; the model API here is the kestul service's proxy, whose own message says what
// is missing (for instance the operator's model key).

export interface FailedResult {
  subtype: string;
  status: number | null;
  text: string;
  errors: readonly string[];
}

export function describeFailure(failure: FailedResult, proxyUrl: string): string {
  if (failure.subtype !== "success") {
    const why = failure.errors.join("; ") || failure.text || failure.subtype;
    return `the agent stopped: ${why}`;
  }
  const detail = detailOf(failure.text);
  if (failure.status === null) {
    return `the agent cannot reach the kestul service at ${proxyUrl} — check that the service runs there: ${detail}`;
  }
  if (failure.status === 401) {
    return `the kestul service did not accept this device's sign-in (401): ${detail} — sign out and sign in again`;
  }
  return `the kestul service could not get an answer from the model (${failure.status}): ${detail}`;
}

function detailOf(text: string): string {
  const afterLabel = text.match(/API Error:(?: \d{3})?\s*([\s\S]*)/)?.[1] ?? text;
  // The program's own advice names an inference gateway the user has never heard of.
  const detail = afterLabel.replace(/\.\s*This is a server-side issue[\s\S]*$/, "").trim();
  // A body that was not in the API's error form comes as its raw text.
  try {
    const body: unknown = JSON.parse(detail);
    const message = (body as { error?: { message?: unknown } } | null)?.error?.message;
    if (typeof message === "string") return message;
  } catch {
    // not JSON: the text is the detail
  }
  return detail || "no details";
}
