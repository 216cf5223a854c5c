/** Brings a reader who scrolled up back to the newest message. */
export function JumpPill({ onJump }: { onJump: () => void }) {
  return (
    <div class="thread-jump-wrap">
      <button type="button" class="thread-jump-pill" onClick={onJump}>
        jump to latest <span aria-hidden="true">›</span>
      </button>
    </div>
  );
}
