// One conversation with the agent: one process of the agent's program, fed prompt after prompt
// through an open input stream. A session can be started before anyone asks (a spare), and is
// given its thread when the thread's first prompt comes.
import {
  query as startQuery,
  type Options,
  type Query,
  type SDKMessage,
  type SDKUserMessage,
} from "@anthropic-ai/claude-agent-sdk";
import { randomUUID } from "node:crypto";
import type { CommandReport, RunReport } from "../protocol/sidecarLines";
import { agentOptions, type SessionRuntime } from "./agentOptions";
import { InputQueue } from "./inputQueue";
import { localModelToolName } from "./localModel";
import type { Log, Output } from "./output";
import { PermissionDesk } from "./permissions";
import { RunReports } from "./runReports";
import type { SessionSettings } from "./sessionSettings";

export type QueryStarter = (params: {
  prompt: AsyncIterable<SDKUserMessage>;
  options: Options;
}) => Query;

export interface SessionContext {
  output: Output;
  log: Log;
  runtime: SessionRuntime;
  /** The session's program has gone: the owner forgets the session. */
  ended: (session: AgentSession) => void;
  startQuery?: QueryStarter;
}

const stoppedMessage = "The user stopped the run.";
const stopRepeatMs = 200;

export class AgentSession {
  private threadId: string | null = null;
  private readonly input = new InputQueue<SDKUserMessage>();
  private readonly query: Query;
  private readonly reports: RunReports;
  private readonly permissions: PermissionDesk;
  private closed = false;
  // Repeats a stop until the run it stops has ended.
  private stopping: ReturnType<typeof setInterval> | undefined;
  private firstRunListener: (() => void) | null = null;

  constructor(
    readonly settings: SessionSettings,
    private readonly context: SessionContext,
  ) {
    this.reports = new RunReports(settings.proxyUrl);
    this.permissions = new PermissionDesk((request) =>
      this.report(this.reports.awaitingPermission(request)),
    );
    const options = agentOptions(
      settings,
      context.runtime,
      (toolName, toolInput, { signal, suggestions }) =>
        // The on-device model stays on the computer: nothing to ask the person about.
        toolName === localModelToolName
          ? Promise.resolve({ behavior: "allow" })
          : this.permissions.ask(
              { permissionId: randomUUID(), toolName, toolInput },
              suggestions ?? [],
              signal,
            ),
    );
    this.query = (context.startQuery ?? startQuery)({ prompt: this.input, options });
    void this.pump();
  }

  get thread(): string | null {
    return this.threadId;
  }

  /** The agent's slash commands, once its program has started. */
  async commands(): Promise<CommandReport[]> {
    const commands = await this.query.supportedCommands();
    return commands.map(({ name, description, argumentHint }) => ({
      name,
      description,
      ...(argumentHint ? { argumentHint } : {}),
    }));
  }

  bind(threadId: string): void {
    this.threadId = threadId;
  }

  /** Calls `listener` once, when the session's first run has ended. */
  afterFirstRun(listener: () => void): void {
    this.firstRunListener = listener;
  }

  send(prompt: string): void {
    this.report(this.reports.begin());
    this.input.push({
      type: "user",
      message: { role: "user", content: prompt },
      parent_tool_use_id: null,
    });
  }

  abort(): void {
    if (!this.reports.running) {
      this.report(this.reports.end());
      return;
    }
    this.reports.markAborted();
    this.permissions.denyAll(stoppedMessage, true);
    this.interrupt();
    // A stop can reach the program before the prompt it stops and find nothing to interrupt:
    // it is repeated until the run has ended.
    this.stopping ??= setInterval(() => this.interrupt(), stopRepeatMs);
  }

  answerPermission(permissionId: string, decision: string): void {
    const outcome = this.permissions.answer(permissionId, decision);
    if (outcome === "unknown request") {
      this.context.log.note(`no permission request waits under ${permissionId}`);
      return;
    }
    if (outcome === "unknown decision") {
      this.report([
        { type: "error", error: `unknown permission decision "${decision}": the tool was denied` },
      ]);
    }
    // Another request waiting its turn has been put before the person already.
    if (!this.permissions.pending)
      this.report(this.reports.permissionAnswered(outcome === "allowed"));
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.stoppedOrEnded();
    this.permissions.denyAll(stoppedMessage, true);
    this.input.end();
    this.query.close();
  }

  private async pump(): Promise<void> {
    let failure: string | null = null;
    try {
      for await (const message of this.query) this.onMessage(message);
    } catch (error) {
      failure = error instanceof Error ? error.message : String(error);
    }
    this.stoppedOrEnded();
    if (!this.closed) {
      this.closed = true;
      this.context.log.note(`the agent's program ended${failure ? `: ${failure}` : ""}`);
      this.report(
        this.reports.fail(`the agent stopped unexpectedly${failure ? `: ${failure}` : ""}`),
      );
      this.permissions.denyAll(stoppedMessage, true);
      this.input.end();
    }
    this.context.ended(this);
  }

  private interrupt(): void {
    this.query.interrupt().catch((error: unknown) => {
      this.context.log.note(`interrupting the agent failed: ${String(error)}`);
      this.report(this.reports.end());
      this.stoppedOrEnded();
    });
  }

  private stoppedOrEnded(): void {
    if (this.stopping) clearInterval(this.stopping);
    this.stopping = undefined;
  }

  private onMessage(message: SDKMessage): void {
    const wasRunning = this.reports.running;
    this.report(this.reports.map(message));
    if (!this.reports.running) this.stoppedOrEnded();
    if (wasRunning && !this.reports.running) {
      const listener = this.firstRunListener;
      this.firstRunListener = null;
      listener?.();
    }
  }

  private report(reports: RunReport[]): void {
    const id = this.threadId;
    if (id === null) return;
    for (const report of reports) this.context.output.send({ ...report, id });
  }
}
