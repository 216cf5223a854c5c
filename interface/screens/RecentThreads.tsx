import type { RunStatus } from "../../protocol/sidecarLines";
import { liveMarker } from "../agent/activityText";
import { rowIndex, ThreadRow } from "./ThreadRow";
import type { ConversationSummary } from "../threads/storeTypes";

interface RecentThreadsProps {
  conversations: readonly ConversationSummary[];
  onSelect: (id: string) => void;
  onShowAll: () => void;
  activeQueryIds?: readonly string[];
  getRunStatus: (id: string) => RunStatus;
}

const shown = 3;

/** The three most recent threads under the home input bar, with a marker while one runs. */
export function RecentThreads({
  conversations,
  onSelect,
  onShowAll,
  activeQueryIds = [],
  getRunStatus,
}: RecentThreadsProps) {
  if (conversations.length === 0) return null;
  return (
    <div class="recent-conversations">
      {conversations.slice(0, shown).map((conversation, position) => {
        return (
          <ThreadRow
            key={conversation.id}
            conversation={conversation}
            index={rowIndex(position + 1)}
            onSelect={onSelect}
            liveMarker={
              activeQueryIds.includes(conversation.id)
                ? liveMarker(getRunStatus(conversation.id))
                : undefined
            }
          />
        );
      })}
      {conversations.length > shown && (
        <button type="button" class="more-button" onClick={onShowAll}>
          {/* One flex item, so that the space before the arrow stays. */}
          <span>
            all threads <span aria-hidden="true">—›</span>
          </span>
        </button>
      )}
    </div>
  );
}
