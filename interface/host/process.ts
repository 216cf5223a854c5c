// Child processes of the host, with their output as "process" events.

import { processSpawn } from "./commands";
import { onProcess, type ProcessEvent } from "./events";
import type { EventHandler } from "./eventChannel";

export type { ProcessEvent };

/** What the host starts: the program, its arguments and what its environment adds. */
export type ProcessCommand = Parameters<typeof processSpawn>[0];

/**
 * Spawns an allowed program and routes the "process" events of that child to `onEvent`
 * until it terminates. The page listens before the spawn, so no early line is lost.
 */
export async function spawnProcess(
  command: ProcessCommand,
  onEvent: EventHandler<ProcessEvent>,
): Promise<number> {
  let childPid: number | undefined;
  const stopListening = await onProcess((event) => {
    if (childPid === undefined || event.pid !== childPid) return;
    if (event.kind === "terminated") stopListening();
    onEvent(event);
  });
  try {
    childPid = await processSpawn({ ...command });
  } catch (failure) {
    stopListening();
    throw failure;
  }
  return childPid;
}
