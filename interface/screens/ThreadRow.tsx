import { relativeTime } from "../lib/relativeTime";
import type { ConversationSummary } from "../threads/storeTypes";

interface ThreadRowProps {
  conversation: ConversationSummary;
  /** The row's position as shown, "01" and on. */
  index: string;
  onSelect: (id: string) => void;
  /** Shown under the title instead of the preview and the age, while the agent works on it. */
  liveMarker?: string;
}

/** The position of a row as at least two digits. */
export function rowIndex(position: number): string {
  return String(position).padStart(2, "0");
}

/** One thread of a list: its position, title, preview or live marker, and age. */
export function ThreadRow({ conversation, index, onSelect, liveMarker }: ThreadRowProps) {
  const processing = liveMarker !== undefined;
  return (
    <button
      type="button"
      class={processing ? "conversation-row conversation-row-processing" : "conversation-row"}
      onClick={() => onSelect(conversation.id)}
    >
      <span class="conv-row-index" aria-hidden="true">
        {index}
      </span>
      <span class="conv-row-content">
        <span class="conv-title">{conversation.title}</span>
        {processing ? (
          <span class="conv-processing-indicator">{liveMarker}</span>
        ) : (
          conversation.preview !== "" && <span class="conv-preview">{conversation.preview}</span>
        )}
      </span>
      {!processing && <span class="conv-time">{relativeTime(conversation.updatedAt)}</span>}
    </button>
  );
}
