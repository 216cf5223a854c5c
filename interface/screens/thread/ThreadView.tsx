import type { LiveMessage } from "../../agent/types";
import type { StoredMessage } from "../../threads/storeTypes";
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
      return (
        <AssistantMessage
          answerKey={message.id}
          content={message.content}
          onOpenLink={onOpenLink}
        />
      );
    case "tool_use":
      return <ToolRow toolName={message.toolName} content={message.content} />;
    case "error":
      return <ErrorRow content={message.content} live={live} />;
    default:
      return null;
  }
}

type Message = StoredMessage | LiveMessage;

// The agent's answer arrives as consecutive pieces; they are one answer to the reader, drawn
// as one growing Markdown text under the first piece's id.
function joinAnswerPieces<M extends Message>(messages: readonly M[]): M[] {
  const joined: M[] = [];
  for (const message of messages) {
    const previous = joined.at(-1);
    if (message.type === "assistant" && previous?.type === "assistant") {
      joined[joined.length - 1] = { ...previous, content: previous.content + message.content };
    } else {
      joined.push(message);
    }
  }
  return joined;
}

// The id under which the message at `index` is drawn: its own, or its answer's first piece's.
function answerIdAt(messages: readonly Message[], index: number): string {
  let start = index;
  while (
    start > 0 &&
    messages[start]!.type === "assistant" &&
    messages[start - 1]!.type === "assistant"
  ) {
    start--;
  }
  return messages[start]!.id;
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
      ? answerIdAt(historyMessages, truncationIndex)
      : null;
  return (
    <div ref={containerRef} class="thread-scroll">
      <div class="thread-list">
        {joinAnswerPieces(historyMessages).map((message) => [
          message.id === marker ? <TruncationMarker key="truncation" /> : null,
          <Row key={message.id} message={message} live={false} onOpenLink={onOpenLink} />,
        ])}
        {joinAnswerPieces(liveMessages).map((message) => (
          <Row key={message.id} message={message} live onOpenLink={onOpenLink} />
        ))}
      </div>
    </div>
  );
}
