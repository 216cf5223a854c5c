// Memory of a program together with the WebKit processes it started, read from /proc.
import { readFileSync, readdirSync } from "node:fs";

function readProc(pid: number, file: string): string | undefined {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return undefined; // gone meanwhile
  }
}

/** The command name of a process (at most 15 characters, as the kernel keeps it). */
export function commandName(pid: number): string | undefined {
  return readProc(pid, "comm")?.trim();
}

// The fields of /proc/<pid>/stat after the name, which sits in parentheses and may hold spaces:
// [0] is the state (field 3), [1] the parent, [11] and [12] user and system time in ticks.
function statFields(pid: number): string[] | undefined {
  const stat = readProc(pid, "stat");
  return stat?.slice(stat.lastIndexOf(")") + 2).split(" ");
}

function parentOf(pid: number): number | undefined {
  const fields = statFields(pid);
  return fields && Number(fields[1]);
}

/** CPU time used so far by the given processes, in clock ticks (none for one that is gone). */
export function ownCpuTicks(pids: readonly number[]): number {
  return pids.reduce((sum, pid) => {
    const fields = statFields(pid);
    return fields ? sum + Number(fields[11]) + Number(fields[12]) : sum;
  }, 0);
}

/** CPU time used so far by a process and everything below it, in clock ticks. */
export function cpuTicks(root: number): number {
  return ownCpuTicks([root, ...descendantsOf(root)]);
}

/** Every living descendant of a process. */
export function descendantsOf(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    const parent = parentOf(pid);
    if (parent === undefined) continue;
    children.set(parent, [...(children.get(parent) ?? []), pid]);
  }
  const found: number[] = [];
  const pending = [...(children.get(root) ?? [])];
  while (pending.length > 0) {
    const pid = pending.pop()!;
    found.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return found;
}

/** The most resident memory the process has held, in bytes (VmHWM); 0 for one that is gone. */
export function peakResidentBytes(pid: number): number {
  const kib = readProc(pid, "status")?.match(/^VmHWM:\s+(\d+) kB$/m)?.[1];
  return kib === undefined ? 0 : Number(kib) * 1024;
}

/** Proportional set size in bytes, or 0 for a process that is gone. */
export function pssBytes(pid: number): number {
  const rollup = readProc(pid, "smaps_rollup");
  const kib = rollup?.match(/^Pss:\s+(\d+) kB$/m)?.[1];
  return kib === undefined ? 0 : Number(kib) * 1024;
}

const isWebKit = (pid: number) => commandName(pid)?.startsWith("WebKit") === true;

/** The program and the WebKit processes below it (web, network, GPU); other children, such as an agent, are not counted. */
export function webProcessTree(pid: number): number[] {
  return [pid, ...descendantsOf(pid).filter(isWebKit)];
}

/** The program's other descendants: its agent sidecar and whatever that started. */
export function agentProcesses(pid: number): number[] {
  return descendantsOf(pid).filter((child) => !isWebKit(child));
}

/** What the sidecar started: the agent's programs, one for each of its sessions, and their children. */
export function agentSessionProcesses(pid: number): number[] {
  return agentProcesses(pid).filter((child) => parentOf(child) !== pid);
}

/** Pages the process wrote and no other shares, in bytes; 0 when gone. Unlike PSS and clean
 * private pages, this does not move when other processes map the same libraries. */
export function privateDirtyBytes(pid: number): number {
  const kib = readProc(pid, "smaps_rollup")?.match(/^Private_Dirty:\s+(\d+) kB$/m)?.[1];
  return kib === undefined ? 0 : Number(kib) * 1024;
}

export function summedPss(pids: readonly number[]): number {
  return pids.reduce((sum, pid) => sum + pssBytes(pid), 0);
}
