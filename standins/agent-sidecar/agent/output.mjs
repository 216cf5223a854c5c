// The sidecar's standard output: one JSON object a line.
import { once } from "node:events";
import { appendFileSync } from "node:fs";

const outputTimesPath = process.env.KESTUL_STANDIN_OUTPUT_TIMES;

export function sendMessage(message) {
  const line = `${JSON.stringify(message)}\n`;
  // Taken before the write, which is synchronous for a pipe: when the line left.
  if (outputTimesPath) appendFileSync(outputTimesPath, `${process.hrtime.bigint()} ${line}`);
  return writeRaw(line);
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
