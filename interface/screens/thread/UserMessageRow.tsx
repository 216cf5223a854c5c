import { fileName } from "../../lib/paths";
import { relativeTime } from "../../lib/relativeTime";
import type { StoredMessage } from "../../threads/storeTypes";

/** The user's turn: its text, the files it carried, and how long ago it was sent. */
export function UserMessageRow({ message }: { message: StoredMessage }) {
  const files = message.files ?? [];
  return (
    <div class="thread-msg thread-msg-user">
      {message.content !== "" && <div class="thread-msg-body">{message.content}</div>}
      {files.length > 0 && (
        <div class="thread-msg-files">
          {files.map((path) => (
            <span key={path} class="thread-msg-file-chip" title={path}>
              {fileName(path)}
            </span>
          ))}
        </div>
      )}
      {message.timestamp !== undefined && (
        <div class="thread-msg-time">{relativeTime(message.timestamp)}</div>
      )}
    </div>
  );
}
