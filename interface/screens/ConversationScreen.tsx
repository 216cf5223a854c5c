import type { RunStatus } from "../../protocol/sidecarLines";
import type { DragDropEvent, HostEventSource } from "../model/appModel";
import type { DisplayedThread } from "../model/appState";
import type { StoredMessage } from "../threads/storeTypes";
import type { LiveMessage, PermissionDecision, SlashCommand } from "../agent/types";
import { ToolActivityLabel } from "../lib/toolActivityLabel";
import { readToolInput } from "../lib/toolInput";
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

/** What the agent is doing now, for the trace line: its latest tool call, else the status. */
export function traceText(status: RunStatus, liveMessages: readonly LiveMessage[]): string {
  const latestTool = liveMessages.filter((message) => message.type === "tool_use").at(-1);
  if (latestTool)
    return ToolActivityLabel(latestTool.toolName ?? "", readToolInput(latestTool.content));
  return status === "tool_use" ? "working" : "thinking";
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
