import { useEffect, useRef } from "preact/hooks";
import type { StoredMessage } from "../session/storeTypes";
import type { LiveMessage } from "../session/types";
import { readToolInput, ToolActivityLabel } from "../shared/toolActivityLabel";
import { fileName } from "./FileChip";

interface MessageListProps {
  history: readonly StoredMessage[];
  liveMessages: readonly LiveMessage[];
}

type Message = StoredMessage | LiveMessage;

// Within this distance of the end the list counts as followed and keeps up with new rows.
const followSlack = 24;

function MessageRow({ message }: { message: Message }) {
  switch (message.type) {
    case "user":
      return (
        <div class="thread-msg thread-msg-user">
          {message.content !== "" && <div class="thread-msg-body">{message.content}</div>}
          {"files" in message && message.files && message.files.length > 0 && (
            <div class="thread-msg-files">
              {message.files.map((path) => (
                <span key={path} class="thread-msg-file-chip" title={path}>
                  {fileName(path)}
                </span>
              ))}
            </div>
          )}
        </div>
      );
    case "assistant":
      return <div class="thread-msg thread-msg-assistant">{message.content}</div>;
    case "tool_use":
      return (
        <div class="thread-tool-row">
          {ToolActivityLabel(message.toolName ?? "", readToolInput(message.content))}
        </div>
      );
    case "error":
      return <div class="thread-error-row">{message.content}</div>;
    default:
      return null;
  }
}

/** The thread's messages as plain text rows, stored ones first, kept at the end while followed. */
export function MessageList({ history, liveMessages }: MessageListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  useEffect(() => {
    const element = scroller.current;
    if (element && following.current) element.scrollTop = element.scrollHeight;
  }, [history, liveMessages]);
  return (
    <div
      ref={scroller}
      class="thread-scroll"
      onScroll={(event) => {
        const element = event.currentTarget;
        following.current =
          element.scrollHeight - element.scrollTop - element.clientHeight <= followSlack;
      }}
    >
      <div class="thread-list">
        {history.map((message) => (
          <MessageRow key={message.id} message={message} />
        ))}
        {liveMessages.map((message) => (
          <MessageRow key={message.id} message={message} />
        ))}
      </div>
    </div>
  );
}
