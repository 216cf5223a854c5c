import { useLayoutEffect, useState } from "preact/hooks";
import { traceText } from "../agent/activityText";
import { ScreenHeader } from "../components/ScreenHeader";
import { InputBar } from "../input-bar/InputBar";
import { ignore } from "../lib/ignore";
import type { AppModel } from "../model/appModel";
import type { DragDropEvent } from "../host/events";
import type { HostEventSource } from "../host/ports";
import type { ConversationView } from "../model/stateSelectors";
import { ApprovalCard } from "./ApprovalCard";
import { JumpPill } from "./thread/JumpPill";
import { ThreadView } from "./thread/ThreadView";
import type { ScrollFollower } from "./thread/useScrollFollower";

/** The model's operations that the conversation screen calls. */
export type ConversationActions = Pick<
  AppModel,
  | "back"
  | "togglePin"
  | "submit"
  | "abortThread"
  | "respondToPermission"
  | "setAttachedFileCount"
  | "setSlashMenuHeight"
>;

interface ConversationScreenProps {
  view: ConversationView;
  actions: ConversationActions;
  onOpenLink: (url: string) => void;
  follower: ScrollFollower;
  dragDrop?: HostEventSource<DragDropEvent>;
}

/** One thread: its messages, the agent's activity while it works, and the reply bar. */
export function ConversationScreen({
  view: { thread, history, pinned, availableCommands },
  actions,
  onOpenLink,
  follower,
  dragDrop,
}: ConversationScreenProps) {
  const { query, busy, liveMessages } = thread;
  // A decision takes the card, and the focus on its button, away: the reply field has it next.
  const [replyFocus, setReplyFocus] = useState(0);
  // Once, when the thread is opened (the screen is drawn afresh for each thread).
  useLayoutEffect(() => follower.jumpToEnd(), []);
  return (
    <div class="spotlight-container conversation-view">
      <ScreenHeader
        title={thread.title}
        onBack={() => actions.back()}
        pinned={pinned}
        onTogglePin={() => actions.togglePin()}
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
          onDecision={(permissionId, decision) => {
            setReplyFocus((requests) => requests + 1);
            void actions.respondToPermission(thread.id, permissionId, decision).catch(ignore);
          }}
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
        label="reply"
        focusRequest={replyFocus}
        hideIdleActions
        availableCommands={availableCommands}
        onSubmit={(text, paths) => void actions.submit(text, paths)}
        onAbort={() => actions.abortThread()}
        onFileCountChange={(count) => actions.setAttachedFileCount(count)}
        onSlashMenuHeightChange={(height) => actions.setSlashMenuHeight(height)}
        dragDrop={dragDrop}
      />
    </div>
  );
}
