// Child processes of the host, with their output as "process" events.

import { processSpawn } from "./commands";
import { listen, type EventHandler } from "./events";

export interface ProcessCommand {
  program: string;
  args: string[];
  env: Record<string, string>;
}

export type ProcessEvent =
  | { pid: number; kind: "stdout" | "stderr"; line: string }
  | { pid: number; kind: "error"; message: string }
  | { pid: number; kind: "terminated"; code: number | null; signal: number | null };

/**
 * Spawns an allowed program and routes the "process" events of that child to `onEvent`
 * until it terminates. The page listens before the spawn, so no early line is lost.
 */
export async function spawnProcess(
  command: ProcessCommand,
  onEvent: EventHandler<ProcessEvent>,
): Promise<number> {
  let childPid: number | undefined;
  const stopListening = await listen<ProcessEvent>("process", (event) => {
    if (childPid === undefined || event.pid !== childPid) return;
    if (event.kind === "terminated") stopListening();
    onEvent(event);
  });
  try {
    childPid = await processSpawn<number>({ ...command });
  } catch (failure) {
    stopListening();
    throw failure;
  }
  return childPid;
}
