// Files dragged onto the window by another program, through the XDND sender the build makes.
import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { buildDir } from "./kestul.js";
import { until } from "./until.js";

const run = promisify(execFile);
export const xdndSend = join(buildDir, "tests/e2e/helpers/xdnd_send");

export type DragEnd = "drop" | "leave";

const uriList = (paths: readonly string[]): string[] =>
  paths.map((path) => pathToFileURL(path).href);

/** Drags `paths` over the middle of `window` and drops them there or leaves; answers what the sender printed. */
export async function dragFiles(
  window: string,
  end: DragEnd,
  paths: readonly string[],
): Promise<string> {
  const { stdout } = await run(xdndSend, [window, end, "text/uri-list", ...uriList(paths)]);
  return stdout;
}

/**
 * Drags `paths` over the middle of `window`, runs `meanwhile` while they are held there, then
 * drops or leaves; answers what the sender printed. The sender never outlives the call.
 */
export async function whileDragging(
  window: string,
  end: DragEnd,
  paths: readonly string[],
  meanwhile: () => Promise<void>,
): Promise<string> {
  const sender = spawn(xdndSend, ["--hold", window, end, "text/uri-list", ...uriList(paths)], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  let printed = "";
  sender.stdout!.on("data", (chunk: Buffer) => (printed += chunk.toString()));
  const exited = new Promise<number | null>((resolve) => sender.once("exit", resolve));
  try {
    await until(
      async () => printed,
      (text) => text.includes("holding") || sender.exitCode !== null,
      "the drag over the window",
    );
    if (!printed.includes("holding")) throw new Error(`the drag ended early: ${printed}`);
    await meanwhile();
    sender.stdin!.end("\n");
    const code = await exited;
    if (code !== 0) throw new Error(`the drag ended with ${code}: ${printed}`);
    return printed;
  } finally {
    if (sender.exitCode === null && sender.signalCode === null) sender.kill("SIGTERM");
  }
}
