import type { StoredMessage } from "../../session/storeTypes";
import type { LiveMessage } from "../../session/types";
import { AssistantMessage } from "./AssistantMessage";
import { ErrorRow } from "./ErrorRow";
import { ToolRow } from "./ToolRow";
import { TruncationMarker } from "./TruncationMarker";
import { UserMessageRow } from "./UserMessageRow";

interface ThreadViewProps {
  historyMessages: readonly StoredMessage[];
  liveMessages: readonly LiveMessage[];
  truncationIndex: number | null;
  containerRef: (element: HTMLElement | null) => void;
  onOpenLink: (url: string) => void;
}

function Row({
  message,
  live,
  onOpenLink,
}: {
  message: StoredMessage | LiveMessage;
  live: boolean;
  onOpenLink: (url: string) => void;
}) {
  switch (message.type) {
    case "user":
      return live ? null : <UserMessageRow message={message as StoredMessage} />;
    case "assistant":
      return <AssistantMessage content={message.content} onOpenLink={onOpenLink} />;
    case "tool_use":
      return <ToolRow toolName={message.toolName} content={message.content} />;
    case "error":
      return <ErrorRow content={message.content} />;
    default:
      return null;
  }
}

/** `ThreadView`: the stored messages, the marker where the agent's prompt was trimmed, then the
 * messages of the run under way. */
export function ThreadView({
  historyMessages,
  liveMessages,
  truncationIndex,
  containerRef,
  onOpenLink,
}: ThreadViewProps) {
  const marker =
    truncationIndex !== null && truncationIndex > 0 && truncationIndex < historyMessages.length
      ? truncationIndex
      : -1;
  return (
    <div ref={containerRef} class="thread-scroll">
      <div class="thread-list">
        {historyMessages.map((message, index) => [
          index === marker ? <TruncationMarker key="truncation" /> : null,
          <Row key={message.id} message={message} live={false} onOpenLink={onOpenLink} />,
        ])}
        {liveMessages.map((message) => (
          <Row key={message.id} message={message} live onOpenLink={onOpenLink} />
        ))}
      </div>
    </div>
  );
}
