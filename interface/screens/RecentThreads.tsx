import type { ConversationSummary } from "../threads/storeTypes";
import type { QueryStatus } from "../agent/types";
import { rowIndex, ThreadRow } from "../components/ThreadRow";

interface RecentThreadsProps {
  conversations: readonly ConversationSummary[];
  onSelect: (id: string) => void;
  onShowAll: () => void;
  activeQueryIds?: readonly string[];
  getQueryStatus: (id: string) => QueryStatus;
}

const shown = 3;

const liveMarkers: Partial<Record<QueryStatus, string>> = {
  thinking: "thinking",
  tool_use: "working",
  awaiting_permission: "approval needed",
};

/** The three most recent threads under the home input bar, with a marker while one runs. */
export function RecentThreads({
  conversations,
  onSelect,
  onShowAll,
  activeQueryIds = [],
  getQueryStatus,
}: RecentThreadsProps) {
  if (conversations.length === 0) return null;
  return (
    <div class="recent-conversations">
      {conversations.slice(0, shown).map((conversation, position) => {
        const marker = activeQueryIds.includes(conversation.id)
          ? liveMarkers[getQueryStatus(conversation.id)]
          : undefined;
        return (
          <ThreadRow
            key={conversation.id}
            conversation={conversation}
            index={rowIndex(position + 1)}
            onSelect={onSelect}
            liveMarker={marker === undefined ? undefined : `— ${marker}`}
          />
        );
      })}
      {conversations.length > shown && (
        <button type="button" class="more-button" onClick={onShowAll}>
          all threads —›
        </button>
      )}
    </div>
  );
}
