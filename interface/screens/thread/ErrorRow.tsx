interface ErrorRowProps {
  content: string;
  /** Arrived during the run on view: said at once. A stored one is read when reached. */
  live: boolean;
}

/** A failure of the run, as the agent or the host reported it. */
export function ErrorRow({ content, live }: ErrorRowProps) {
  return (
    <div class="thread-error-row" role={live ? "alert" : "note"}>
      <span class="thread-error-code" aria-hidden="true">
        [error]
      </span>
      {/* A paragraph of its own: the alert's text is read from it. */}
      <p>{content}</p>
    </div>
  );
}
