// The sidecar's standard output: one JSON object a line.
import { once } from "node:events";

export function sendMessage(message) {
  return writeRaw(`${JSON.stringify(message)}\n`);
}

// Resolves once Node has taken the text without exceeding its buffer, so a
// flood cannot pile up unbounded memory when the reader is slow.
export async function writeRaw(text) {
  if (!process.stdout.write(text)) await once(process.stdout, "drain");
}

// Resolves after every earlier write has reached the pipe.
export function flushed() {
  return new Promise((resolve) => process.stdout.write("", () => resolve()));
}

export function note(text) {
  process.stderr.write(`[stand-in sidecar] ${text}\n`);
}
