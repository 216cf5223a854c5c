// Output lines a reader of the sidecar must survive. Each entry is the text of
// one line (without its line feed) or a Buffer of raw bytes.
import { assistantMessage } from "./run.mjs";

const HUGE_LINE_BYTES = 4 * 1024 * 1024;

export function garbageLines(threadId) {
  const id = JSON.stringify(threadId);
  const line = (message) => JSON.stringify(message);
  return [
    "this line is not json",
    `{"type":"status","id":${id},`,
    "",
    "   \t ",
    `   ${line(assistantMessage(threadId, [{ type: "text", text: "spaced line parsed" }]))}  `,
    line({ type: "status", id: threadId, status: "done" }) +
      line(assistantMessage(threadId, [{ type: "text", text: "two on one line" }])),
    // Several megabytes of a JSON object that never closes.
    `{"type":"message","id":${id},"padding":"${"x".repeat(HUGE_LINE_BYTES)}`,
    // Valid UTF-8 around one byte that never is; the reader should see U+FFFD.
    withInvalidByte(threadId),
    "null",
    "[1,2,3]",
    '"just a string"',
    line({ type: 42, id: threadId }),
    line({ type: "status", status: "done" }),
    line({ type: "message", id: threadId, message: "not an object" }),
    line({
      type: "message",
      id: threadId,
      message: { type: "assistant", message: { content: "not an array" } },
    }),
    line({ type: "message", id: threadId, message: { type: "system", subtype: "init" } }),
    line({ type: "commands", id: threadId, commands: "not an array" }),
    line({ type: "telemetry", id: threadId, data: { tokens: 12 } }),
  ];
}

function withInvalidByte(threadId) {
  const marker = "\\u0001";
  const text = JSON.stringify(
    assistantMessage(threadId, [{ type: "text", text: "invalid byte: \u0001" }]),
  );
  const at = text.lastIndexOf(marker);
  return Buffer.concat([
    Buffer.from(text.slice(0, at)),
    Buffer.from([0xff]),
    Buffer.from(text.slice(at + marker.length)),
  ]);
}
