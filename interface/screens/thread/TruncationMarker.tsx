/** Where the agent's prompt starts: the messages above it were left out to keep it short. */
export function TruncationMarker() {
  return (
    <div class="thread-truncation" role="separator">
      <span class="thread-truncation-text">— earlier messages trimmed —</span>
    </div>
  );
}
