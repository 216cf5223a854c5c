// The line-based JSON connection to the agent sidecar process. It reads no message: lines
// become parsed values for the handlers, requests become single lines.

import type { PageRequest } from "../../protocol/sidecarLines";
import type { SidecarProcessHost } from "../host/ports";
import type { ProcessEvent } from "../host/process";
import { sidecarProcessHost } from "../host/sessionPorts";
import { ignore } from "../lib/ignore";
import { taggedLog } from "../lib/log";

export interface SidecarChannel {
  readonly pid: number;
  send(message: PageRequest): Promise<void>;
  kill(): void;
  onMessage(handler: (message: unknown) => void): void;
  onError(handler: (text: string) => void): void;
  onClose(handler: () => void): void;
}

const sidecarProgram = __KESTUL_SIDECAR_RUNTIME__;
const sidecarScript = __KESTUL_SIDECAR_SCRIPT__;
const agentProgram = __KESTUL_AGENT_PROGRAM__;

const tokenMask = "***";
const ipcLog = taggedLog("ipc");

// The account token must never reach a log line.
function maskedForLog(message: PageRequest): string {
  return JSON.stringify(message, (key, value: unknown) =>
    key === "sessionToken" && value !== undefined ? tokenMask : value,
  );
}

export async function spawnSidecar(
  processHost: SidecarProcessHost = sidecarProcessHost,
): Promise<SidecarChannel> {
  const scriptPath = await processHost.resolveResource(sidecarScript);
  const cliPath = await processHost.resolveResource(agentProgram);

  const messageHandlers: ((message: unknown) => void)[] = [];
  const errorHandlers: ((text: string) => void)[] = [];
  const closeHandlers: (() => void)[] = [];
  let closed = false;

  const onStdoutLine = (line: string) => {
    ipcLog.log("stdout raw:", line);
    const trimmed = line.trim();
    if (trimmed === "") return;
    try {
      const value: unknown = JSON.parse(trimmed);
      ipcLog.log("parsed JSON:", JSON.stringify(value));
      for (const handler of messageHandlers) handler(value);
    } catch {
      ipcLog.warn("Non-JSON stdout:", trimmed);
    }
  };

  const onEvent = (event: ProcessEvent) => {
    if (closed) return;
    switch (event.kind) {
      case "stdout":
        onStdoutLine(event.line);
        break;
      case "stderr":
        ipcLog.warn("stderr:", event.line);
        for (const handler of errorHandlers) handler(event.line);
        break;
      case "error":
        ipcLog.error("sidecar command error:", event.message);
        break;
      case "terminated":
        closed = true;
        ipcLog.log(
          "sidecar process closed:",
          JSON.stringify({ code: event.code, signal: event.signal }),
        );
        for (const handler of closeHandlers) handler();
        break;
    }
  };

  ipcLog.log("About to spawn sidecar...");
  const pid = await processHost.spawnProcess(
    { program: sidecarProgram, args: [scriptPath], env: { KESTUL_CLAUDE_CLI_PATH: cliPath } },
    onEvent,
  );
  ipcLog.log("Sidecar spawned, pid:", pid);

  return {
    pid,
    async send(message) {
      const line = JSON.stringify(message) + "\n";
      ipcLog.log("Writing to stdin:", maskedForLog(message));
      // A process that has ended is gone for the host too: writing reaches nothing.
      if (closed) return;
      try {
        await processHost.writeProcess(pid, line);
      } catch (failure) {
        if (!closed) throw failure;
      }
    },
    kill() {
      if (closed) return;
      processHost.killProcess(pid).catch(ignore);
    },
    onMessage(handler) {
      messageHandlers.push(handler);
    },
    onError(handler) {
      errorHandlers.push(handler);
    },
    onClose(handler) {
      closeHandlers.push(handler);
    },
  };
}
