/** Shown until the stored account token has been looked up: the prompt row without a field. */
export function LoadingScreen() {
  return (
    <div class="spotlight-container">
      <div class="input-bar">
        <div class="input-row">
          <span class="icon" aria-hidden="true">
            &gt;
          </span>
          <span class="loading-text">loading…</span>
        </div>
      </div>
    </div>
  );
}
