import type { DragDropEvent, HostEventSource } from "../model/appModel";
import type { DisplayedThread } from "../model/appState";
import type { StoredMessage } from "../threads/storeTypes";
import { traceText } from "../agent/activityText";
import type { PermissionDecision, SlashCommand } from "../agent/types";
import { ApprovalCard } from "./ApprovalCard";
import { InputBar } from "../input-bar/InputBar";
import { ScreenHeader } from "../components/ScreenHeader";
import { JumpPill } from "./thread/JumpPill";
import { ThreadView } from "./thread/ThreadView";
import type { ScrollFollower } from "./thread/useScrollFollower";

interface ConversationScreenProps {
  thread: DisplayedThread;
  history: readonly StoredMessage[];
  pinned: boolean;
  availableCommands: readonly SlashCommand[];
  onBack: () => void;
  onTogglePin: () => void;
  onSubmit: (text: string, paths: string[]) => void;
  onAbort: () => void;
  onDecision: (permissionId: string, decision: PermissionDecision) => void;
  onFileCountChange: (count: number) => void;
  onSlashMenuHeightChange: (height: number) => void;
  onOpenLink: (url: string) => void;
  follower: ScrollFollower;
  dragDrop?: HostEventSource<DragDropEvent>;
}

/** One thread: its messages, the agent's activity while it works, and the reply bar. */
export function ConversationScreen({
  thread,
  history,
  pinned,
  availableCommands,
  onBack,
  onTogglePin,
  onSubmit,
  onAbort,
  onDecision,
  onFileCountChange,
  onSlashMenuHeightChange,
  onOpenLink,
  follower,
  dragDrop,
}: ConversationScreenProps) {
  const { query, busy, liveMessages } = thread;
  return (
    <div class="spotlight-container conversation-view">
      <ScreenHeader
        title={thread.title}
        onBack={onBack}
        pinned={pinned}
        onTogglePin={onTogglePin}
      />
      <ThreadView
        historyMessages={history}
        liveMessages={liveMessages}
        truncationIndex={thread.truncationIndex}
        containerRef={follower.containerRef}
        onOpenLink={onOpenLink}
      />
      {!follower.isAtBottom && liveMessages.length > 0 && (
        <JumpPill onJump={() => follower.scrollToBottom("smooth")} />
      )}
      {query.pendingApproval && (
        // Keyed by the request, so that each one is shown folded.
        <ApprovalCard
          key={query.pendingApproval.permissionId}
          approval={query.pendingApproval}
          onDecision={onDecision}
        />
      )}
      {busy && (
        <>
          <div class="thinking-indicator">
            <div class="trace-line">{traceText(query.status, liveMessages)}</div>
          </div>
          <div class="thinking-bar" role="progressbar" aria-label="the agent is working" />
        </>
      )}
      <InputBar
        status={query.status}
        pinned={pinned}
        placeholder={busy ? "thinking…" : "reply"}
        hideIdleActions
        availableCommands={availableCommands}
        onSubmit={onSubmit}
        onAbort={onAbort}
        onFileCountChange={onFileCountChange}
        onSlashMenuHeightChange={onSlashMenuHeightChange}
        dragDrop={dragDrop}
      />
    </div>
  );
}
