// The sidecar's side of the protocol: one agent session per thread, a spare session started
// ahead so that a new thread's first answer comes fast, and the on-device model relay.
import type { PageRequestAsRead } from "../protocol/sidecarLines";
import type { SessionRuntime } from "./agentOptions";
import { AgentSession, type SessionContext } from "./agentSession";
import type { Log, Output } from "./output";
import type { SessionSettings } from "./sessionSettings";
import { SpareSession } from "./spareSession";

export interface SidecarContext {
  output: Output;
  log: Log;
  runtime: SessionRuntime;
  /** Where the agent works when a session is started ahead of its thread. */
  defaultCwd: string;
  /** How long a spare session may go unused before it is closed. */
  spareIdleMs: number;
  startQuery?: SessionContext["startQuery"];
}

export class Sidecar {
  private readonly threads = new Map<string, AgentSession>();
  private readonly spare: SpareSession;
  // The availability the last query named: a spare describes the on-device model as it will be asked for.
  private localLlmAvailability: SessionSettings["localLlmAvailability"] = "unavailable_unknown";

  constructor(private readonly context: SidecarContext) {
    this.spare = new SpareSession(
      context.spareIdleMs,
      (settings) => this.start(settings),
      context.log,
    );
  }

  handle(message: PageRequestAsRead): void {
    switch (message.type) {
      case "query": {
        const { cwd, sessionToken, proxyUrl, localLlmAvailability } = message;
        this.open(message.id, message.prompt, {
          cwd,
          sessionToken,
          proxyUrl,
          localLlmAvailability,
        });
        break;
      }
      case "respond":
        this.withSession(message.id, (session) => session.send(message.response));
        break;
      case "abort": {
        const session = this.threads.get(message.id);
        if (session) session.abort();
        else this.context.output.send({ type: "status", id: message.id, status: "done" });
        break;
      }
      case "permission_response":
        this.withSession(message.id, (session) =>
          session.answerPermission(message.permissionId, message.decision),
        );
        break;
      case "warm_commands":
        void this.warm(message.sessionToken, message.proxyUrl);
        break;
      case "prewarm":
        this.prepareSpare(message.sessionToken, message.proxyUrl);
        break;
      case "end_conversation":
        this.threads.get(message.id)?.close();
        this.threads.delete(message.id);
        break;
      case "local_llm_result":
        this.context.runtime.relay.settle(message.requestId, message);
        break;
    }
  }

  /** Ends every session's program. */
  shutdown(): void {
    for (const session of this.threads.values()) session.close();
    this.threads.clear();
    this.spare.close();
  }

  private open(threadId: string, prompt: string, settings: SessionSettings): void {
    this.context.log.keepSecret(settings.sessionToken);
    this.localLlmAvailability = settings.localLlmAvailability;
    this.threads.get(threadId)?.close();
    const session = this.spare.take(settings) ?? this.start(settings);
    session.bind(threadId);
    this.threads.set(threadId, session);
    // The next new thread finds a spare, started once this one's first answer is in.
    session.afterFirstRun(() => this.spare.ensure(settings));
    session.send(prompt);
  }

  private async warm(sessionToken: string, proxyUrl: string): Promise<void> {
    const spare = this.prepareSpare(sessionToken, proxyUrl);
    try {
      const commands = await spare.commands();
      this.context.output.send({ type: "commands", id: "commands", commands });
    } catch (error) {
      this.context.log.note(`the agent's commands are unknown: ${String(error)}`);
    }
  }

  /** The spare for this account, started unless it runs already. */
  private prepareSpare(sessionToken: string, proxyUrl: string): AgentSession {
    this.context.log.keepSecret(sessionToken);
    return this.spare.prepare({
      cwd: this.context.defaultCwd,
      sessionToken,
      proxyUrl,
      localLlmAvailability: this.localLlmAvailability,
    });
  }

  private start(settings: SessionSettings): AgentSession {
    return new AgentSession(settings, {
      output: this.context.output,
      log: this.context.log,
      runtime: this.context.runtime,
      startQuery: this.context.startQuery,
      ended: (session) => this.forget(session),
    });
  }

  private forget(session: AgentSession): void {
    this.spare.forget(session);
    const thread = session.thread;
    if (thread !== null && this.threads.get(thread) === session) this.threads.delete(thread);
  }

  private withSession(threadId: string, use: (session: AgentSession) => void): void {
    const session = this.threads.get(threadId);
    if (session) {
      use(session);
      return;
    }
    this.context.output.send({
      type: "error",
      id: threadId,
      error: "the agent's session for this thread has ended — ask again in a new thread",
    });
    this.context.output.send({ type: "status", id: threadId, status: "done" });
  }
}
