// What the welcome screen says when the product service did not answer a sign-in.

// A service on this machine is the user's own, which they can start themselves.
const isThisMachine = (hostname: string): boolean =>
  /^127\.\d+\.\d+\.\d+$/.test(hostname) || hostname === "localhost" || hostname === "[::1]";

/** One line: the service's address, that it did not answer, and what to do about it. */
export function unansweredServiceLine(serviceBaseUrl: string): string {
  const onThisMachine = isThisMachine(new URL(serviceBaseUrl).hostname);
  const remedy = onThisMachine
    ? "systemctl --user start kestul-service"
    : "check the connection, then sign in again";
  return `${serviceBaseUrl} did not answer: ${remedy}`;
}
