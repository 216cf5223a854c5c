import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { rowIndex, ThreadRow } from "./ThreadRow";
import type { ConversationSummary } from "../threads/storeTypes";

interface AllThreadsListProps {
  conversations: readonly ConversationSummary[];
  onSelect: (id: string) => void;
}

/** Whether the thread's title, preview or first prompt contains `query` (trimmed, lower case). */
function matches(conversation: ConversationSummary, query: string): boolean {
  return [conversation.title, conversation.preview, conversation.firstUserMessage ?? ""].some(
    (text) => text.toLowerCase().includes(query),
  );
}

/** Every stored thread, with a filter over titles, previews and first prompts. */
export function AllThreadsList({ conversations, onSelect }: AllThreadsListProps) {
  const [filter, setFilter] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const trimmed = filter.trim();
  const found = useMemo(
    () => conversations.filter((conversation) => matches(conversation, trimmed.toLowerCase())),
    [conversations, trimmed],
  );

  // Before the first frame, which then already shows the field focused.
  useLayoutEffect(() => field.current?.focus(), []);

  if (conversations.length === 0) {
    return <div class="conversation-list-empty">no threads yet</div>;
  }
  return (
    <>
      <div class="conversation-search">
        <span class="search-icon" aria-hidden="true">
          /
        </span>
        <input
          ref={field}
          type="text"
          value={filter}
          placeholder="search"
          aria-label="search threads"
          spellcheck={false}
          autocomplete="off"
          onInput={(event) => setFilter(event.currentTarget.value)}
        />
        {filter !== "" && (
          <button
            type="button"
            class="clear-button"
            title="clear"
            aria-label="clear"
            onClick={() => {
              setFilter("");
              field.current?.focus();
            }}
          >
            ×
          </button>
        )}
      </div>
      {found.length === 0 ? (
        <div class="conversation-list-empty">no matches — “{trimmed}”</div>
      ) : (
        <div class="conversation-list">
          {found.map((conversation, position) => (
            <ThreadRow
              key={conversation.id}
              conversation={conversation}
              index={rowIndex(position + 1)}
              onSelect={onSelect}
            />
          ))}
        </div>
      )}
    </>
  );
}
