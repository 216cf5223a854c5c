/** A failure of the run, as the agent or the host reported it. */
export function ErrorRow({ content }: { content: string }) {
  return (
    <div class="thread-error-row">
      <span class="thread-error-code" aria-hidden="true">
        [error]
      </span>
      <span>{content}</span>
    </div>
  );
}
