// A stand-in for the native host at the page's bridge: it answers only the commands a test
// told it to expect, keeps the host's per-name listener counts, and delivers events the way
// the host does (only names the page listens to). Any other call is recorded and rejected.

import { vi } from "vitest";

export type Args = Record<string, unknown>;
export type CommandHandler = (args: Args) => unknown;

export interface HostCall {
  cmd: string;
  args: Args;
}

const allowedProgram = "binaries/runtime";

export class FakeProcess {
  readonly writes: string[] = [];
  alive = true;

  constructor(
    private readonly host: FakeHost,
    readonly pid: number,
    readonly program: string,
    readonly args: unknown,
    readonly env: unknown,
  ) {}

  stdout(line: string): void {
    this.emit({ kind: "stdout", line });
  }

  stderr(line: string): void {
    this.emit({ kind: "stderr", line });
  }

  fail(message: string): void {
    this.emit({ kind: "error", message });
  }

  /** Sends one JSON line, as the sidecar prints its messages. */
  send(message: unknown): void {
    this.stdout(JSON.stringify(message));
  }

  terminate(code: number | null = 0, signal: number | null = null): void {
    this.emit({ kind: "terminated", code, signal });
    this.alive = false;
  }

  /** Every write must be exactly one JSON line; yields the parsed values. */
  messages(): unknown[] {
    return this.writes.map((data) => {
      if (!data.endsWith("\n") || data.indexOf("\n") !== data.length - 1) {
        throw new Error(`not a single line: ${JSON.stringify(data)}`);
      }
      return JSON.parse(data);
    });
  }

  private emit(payload: Args): void {
    if (!this.alive) throw new Error(`process ${this.pid} has already terminated`);
    this.host.deliver("process", { pid: this.pid, ...payload });
  }
}

export class FakeHost {
  readonly calls: HostCall[] = [];
  readonly unexpected: HostCall[] = [];
  readonly processes: FakeProcess[] = [];
  private readonly handlers = new Map<string, CommandHandler>();
  // Like the host's counts, these outlive a test: the page's registry does too.
  private readonly listenCounts = new Map<string, number>();
  private nextPid = 4100;

  /** Puts the fake where the page looks for the host's bridge. */
  static install(): FakeHost {
    const host = new FakeHost();
    globalThis.webkit = {
      messageHandlers: { bridge: { postMessage: (text) => host.receive(text) } },
    };
    return host;
  }

  /** Forgets the calls and expectations of the last test. */
  reset(): void {
    this.calls.length = 0;
    this.unexpected.length = 0;
    this.processes.length = 0;
    this.handlers.clear();
  }

  /**
   * Expects `cmd`: answers with what `handler` returns, rejects with what it throws. The event
   * registry's own commands are built in; a handler given for one of them takes its place.
   */
  on(cmd: string, handler: CommandHandler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  answer(cmd: string, value: unknown): this {
    return this.on(cmd, () => value);
  }

  /** The argument objects of every call to `cmd`, in call order. */
  argsOf(cmd: string): Args[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  listening(event: string): number {
    return this.listenCounts.get(event) ?? 0;
  }

  /** Delivers an event if the page listens to it; reports whether it did. */
  deliver(event: string, payload: unknown): boolean {
    if (this.listening(event) === 0) return false;
    globalThis.__kestulHost.deliver([{ event, payload }]);
    return true;
  }

  /** Expects the operations that starting a sidecar process needs. */
  allowProcesses(): this {
    this.on("path|resolve_resource", (args) => `/opt/kestul/${String(args.path)}`);
    this.on("process|spawn", (args) => {
      if (args.program !== allowedProgram)
        throw new Error(`program not allowed: ${String(args.program)}`);
      const child = new FakeProcess(this, this.nextPid++, allowedProgram, args.args, args.env);
      this.processes.push(child);
      return child.pid;
    });
    this.on("process|write", (args) => {
      const child = this.process(args.pid);
      child.writes.push(String(args.data));
      return null;
    });
    this.on("process|kill", (args) => {
      const child = this.process(args.pid);
      // The child ends a little later, as a real one does.
      queueMicrotask(() => child.terminate(null, 9));
      return null;
    });
    return this;
  }

  /** The latest spawned process. */
  get child(): FakeProcess {
    const child = this.processes.at(-1);
    if (!child) throw new Error("no process was spawned");
    return child;
  }

  private process(pid: unknown): FakeProcess {
    const child = this.processes.find((candidate) => candidate.pid === pid && candidate.alive);
    if (!child) throw new Error(`no such process: ${String(pid)}`);
    return child;
  }

  private async receive(text: string): Promise<string> {
    const { cmd, args } = JSON.parse(text) as HostCall;
    const call = { cmd, args };
    this.calls.push(call);
    const handler = this.handlers.get(cmd);
    if (!handler) {
      const builtIn = this.eventCommand(call);
      if (builtIn) return builtIn();
      this.unexpected.push(call);
      throw new Error(`Command ${cmd} was not expected by the test`);
    }
    const answer = await handler(args);
    return JSON.stringify(answer ?? null);
  }

  private eventCommand({ cmd, args }: HostCall): (() => string) | undefined {
    const event = String(args.event);
    switch (cmd) {
      case "event|listen":
        return () => {
          this.listenCounts.set(event, this.listening(event) + 1);
          return "null";
        };
      case "event|unlisten":
        return () => {
          this.listenCounts.set(event, Math.max(0, this.listening(event) - 1));
          return "null";
        };
      case "event|emit":
        return () => {
          this.deliver(event, args.payload);
          return "null";
        };
      default:
        return undefined;
    }
  }
}

export type ConsoleLevel = "log" | "warn" | "error";

/** Silences the console and keeps each call as one text, the parts joined by spaces. */
export function captureConsole(): { lines(level: ConsoleLevel): string[] } {
  const lines: Record<ConsoleLevel, string[]> = { log: [], warn: [], error: [] };
  for (const level of ["log", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...parts: unknown[]) => {
      lines[level].push(
        parts.map((part) => (part instanceof Error ? part.message : String(part))).join(" "),
      );
    });
  }
  return { lines: (level) => lines[level] };
}
