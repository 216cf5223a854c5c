// The interface's single owner of the agent: one sidecar process, one QueryState per thread,
// and the operations with which the screens start, steer, answer and end agent runs. It joins
// the parts: the sidecar's life (sidecarSupervisor), the messages' meaning (agentEvents),
// the states handed to the screens (queryStates), "allow for this thread" (autoAllow) and the
// on-device model (localModelRelay).

import type { PageRequest, RunStatus } from "../../protocol/sidecarLines";
import { serviceBaseUrl as configuredServiceBaseUrl } from "../lib/config";
import type { AgentHost } from "../host/ports";
import { agentHost } from "../host/sessionPorts";
import { ignore } from "../lib/ignore";
import { Listeners } from "../lib/listeners";
import { taggedLog } from "../lib/log";
import { decodeAgentMessage, type ToolUse } from "./agentEvents";
import { AutoAllow, sidecarDecision } from "./autoAllow";
import { LiveMessages } from "./liveMessages";
import { LocalModelRelay } from "./localModelRelay";
import { defaultQueryState, QueryStates } from "./queryStates";
import { isActiveStatus } from "./runStatus";
import { spawnSidecar, type SidecarChannel } from "./sidecarChannel";
import { SidecarSupervisor } from "./sidecarSupervisor";
import type {
  LiveMessage,
  PendingApproval,
  PermissionDecision,
  QueryState,
  SlashCommand,
} from "./types";

/** Shows the status a thread reported last; must not throw. */
export type TrayStatusPort = (status: RunStatus) => void;

export interface QueryControllerOptions {
  host?: AgentHost;
  spawnSidecar?: () => Promise<SidecarChannel>;
  serviceBaseUrl?: string;
  now?: () => number;
  random?: () => number;
  /** Nothing shows the status when left out. */
  trayStatus?: TrayStatusPort;
}

const stoppedAgentText = "the agent stopped unexpectedly";

const agentLog = taggedLog("useClaudeQuery");

export class QueryController {
  private readonly host: AgentHost;
  private readonly serviceBaseUrl: string;
  private readonly tellTray: TrayStatusPort;
  private readonly sidecar: SidecarSupervisor;
  private readonly localModel: LocalModelRelay;
  private readonly rows: LiveMessages;
  private readonly states = new QueryStates();
  private readonly autoAllow = new AutoAllow();

  private commands: readonly SlashCommand[] = [];
  private pendingWarmToken: string | undefined;
  // Threads whose session lives in the current process: their next prompt is a "respond".
  private liveSessions = new Set<string>();
  private readonly listeners = new Listeners();
  private readonly statusWatchers = new Listeners();
  private announcing = false;

  constructor(options: QueryControllerOptions = {}) {
    this.host = options.host ?? agentHost;
    this.serviceBaseUrl = options.serviceBaseUrl ?? configuredServiceBaseUrl;
    this.tellTray = options.trayStatus ?? ignore;
    this.sidecar = new SidecarSupervisor(options.spawnSidecar ?? (() => spawnSidecar()), {
      message: (channel, message) => this.handleMessage(channel, message),
      started: (channel) => this.sidecarStarted(channel),
      ended: (unexpectedly) => this.sidecarEnded(unexpectedly),
    });
    this.localModel = new LocalModelRelay(this.host);
    this.rows = new LiveMessages(options.now ?? Date.now, options.random ?? Math.random);
  }

  // ---- read-only members ----

  get queries(): ReadonlyMap<string, QueryState> {
    return this.states.handOut();
  }

  getQueryState(id: string): QueryState {
    return (id !== "" && this.queries.get(id)) || defaultQueryState;
  }

  get hasActiveQuery(): boolean {
    return this.activeQueryIds.length > 0;
  }

  get activeQueryIds(): string[] {
    return [...this.states.current]
      .filter(([, state]) => isActiveStatus(state.status))
      .map(([id]) => id);
  }

  hasActiveSession(id: string): boolean {
    return id !== "" && this.liveSessions.has(id);
  }

  get availableCommands(): readonly SlashCommand[] {
    return this.commands;
  }

  /**
   * Calls `listener` after changes of `queries` or `availableCommands`: once for all the
   * changes made by one task, when it is done.
   */
  subscribe(listener: () => void): () => void {
    return this.listeners.add(listener);
  }

  /**
   * Calls `listener` right after each status a thread takes and after each thread's removal,
   * before anything else changes: for readers of `queries` that must see every status of a
   * burst, not only its last.
   */
  watchStatuses(listener: () => void): () => void {
    return this.statusWatchers.add(listener);
  }

  // ---- lifecycle ----

  /** Probes the on-device model and starts the sidecar; never fails. */
  async start(): Promise<void> {
    this.localModel.probe();
    await this.sidecar.start();
  }

  tearDown(): void {
    this.sidecar.tearDown();
  }

  // A token given while no process ran goes to the first one that does.
  private sidecarStarted(channel: SidecarChannel): void {
    const token = this.pendingWarmToken;
    if (token !== undefined) {
      this.pendingWarmToken = undefined;
      channel
        .send(this.warmMessage(token))
        .catch((failure) => agentLog.error("buffered warm failed:", failure));
    }
  }

  // The sessions lived in the process; a new one knows none of them.
  private sidecarEnded(unexpectedly: boolean): void {
    this.liveSessions = new Set();
    if (unexpectedly) this.endInterruptedRuns();
  }

  // Runs that were going when the process died will never hear from it again.
  private endInterruptedRuns(): void {
    const interrupted = [...this.states.current].filter(([, state]) =>
      isActiveStatus(state.status),
    );
    if (interrupted.length === 0) return;
    for (const [id, state] of interrupted) {
      this.states.append(id, { ...state, status: "idle", pendingApproval: null }, [
        this.rows.error(stoppedAgentText),
      ]);
    }
    this.announce();
    this.statusWatchers.notify();
    this.tellTray("idle");
  }

  // ---- operations ----

  async submitQuery(id: string, prompt: string, token: string): Promise<void> {
    const channel = await this.liveChannel();
    if (!channel) {
      agentLog.error("No sidecar ref! Cannot send query.");
      return;
    }
    this.setQuery(id, { status: "thinking", messages: [], pendingApproval: null });
    this.statusWatchers.notify();
    if (this.liveSessions.has(id)) {
      await channel.send({ type: "respond", id, response: prompt });
      return;
    }
    const cwd = await this.host.homeDir().catch(() => "/");
    // A process that died during the wait has no session for this thread.
    if (channel === this.sidecar.channel) this.liveSessions.add(id);
    await channel.send({
      type: "query",
      id,
      prompt,
      cwd,
      sessionToken: token,
      proxyUrl: this.serviceBaseUrl,
      localLlmAvailability: this.localModel.availability,
    });
  }

  async abort(id: string): Promise<void> {
    await this.sidecar.channel?.send({ type: "abort", id });
  }

  clearQuery(id: string): void {
    this.autoAllow.forget(id);
    if (this.liveSessions.delete(id)) {
      this.sidecar.channel?.send({ type: "end_conversation", id }).catch(ignore);
    }
    if (!this.states.current.has(id)) return;
    this.states.delete(id);
    this.announce();
    this.statusWatchers.notify();
  }

  async respondToPermission(
    id: string,
    permissionId: string,
    decision: PermissionDecision,
  ): Promise<void> {
    const channel = this.sidecar.channel;
    if (!channel) return;
    if (decision === "allow_thread") this.allowForThread(id, permissionId);
    await channel.send({
      type: "permission_response",
      id,
      permissionId,
      decision: sidecarDecision(decision),
    });
    this.updateQuery(id, (state) =>
      state.pendingApproval === null ? state : { ...state, pendingApproval: null },
    );
  }

  async warmCommands(token: string): Promise<void> {
    const channel = await this.liveChannel();
    if (!channel) {
      this.pendingWarmToken = token;
      return;
    }
    await channel.send(this.warmMessage(token));
  }

  /**
   * Asks the sidecar for a session started ahead, which it closes after a while unused: sent
   * when the window is shown, so that the session starts while the user types. Without a
   * sidecar there is nothing to ask; the first one is warmed by `warmCommands`.
   */
  async prewarm(token: string): Promise<void> {
    await (
      await this.liveChannel()
    )?.send({
      type: "prewarm",
      sessionToken: token,
      proxyUrl: this.serviceBaseUrl,
    });
  }

  // The running process; one that died is started again first.
  private async liveChannel(): Promise<SidecarChannel | undefined> {
    return this.sidecar.needsRestart ? this.sidecar.restart() : this.sidecar.channel;
  }

  // Only the request on the card is allowed on: an answer to another one records nothing.
  private allowForThread(id: string, permissionId: string): void {
    const pending = this.states.current.get(id)?.pendingApproval;
    if (pending && pending.permissionId === permissionId) this.autoAllow.allow(id, pending);
  }

  private warmMessage(token: string): PageRequest {
    return { type: "warm_commands", sessionToken: token, proxyUrl: this.serviceBaseUrl };
  }

  // ---- messages from the sidecar ----

  private handleMessage(channel: SidecarChannel, message: unknown): void {
    const event = decodeAgentMessage(message);
    if (!event) return;
    switch (event.type) {
      case "invoke_local_llm":
        this.localModel.relay(event.requestId, event.prompt, (result) => channel.send(result));
        break;
      case "status":
        this.applyStatus(event.id, event.status);
        break;
      case "result":
        this.applyResult(event.id, event.text);
        break;
      case "assistant":
        this.applyAssistant(event.id, event.text, event.toolUses);
        break;
      case "permission_request":
        this.applyPermissionRequest(channel, event.id, event.request);
        break;
      case "commands":
        this.commands = event.commands;
        this.announce();
        break;
      case "error":
        this.appendMessages(event.id, [this.rows.error(event.error)]);
        break;
    }
  }

  private applyStatus(id: string, status: RunStatus): void {
    this.updateQuery(id, (state) => ({
      ...state,
      status,
      pendingApproval: isActiveStatus(status) ? state.pendingApproval : null,
    }));
    this.statusWatchers.notify();
    this.tellTray(status);
  }

  // A final result is the answer only when the run streamed no answer text of its own.
  private applyResult(id: string, text: string): void {
    this.updateQuery(id, (state) =>
      state.messages.some((message) => message.type === "assistant")
        ? state
        : { ...state, messages: [...state.messages, this.rows.answer(text)] },
    );
  }

  private applyAssistant(id: string, text: string, toolUses: readonly ToolUse[]): void {
    const produced: LiveMessage[] = [];
    if (text !== "") produced.push(this.rows.answer(text));
    for (const tool of toolUses) produced.push(this.rows.toolUse(tool.name, tool.input));
    this.appendMessages(id, produced);
  }

  private applyPermissionRequest(
    channel: SidecarChannel,
    id: string,
    request: PendingApproval,
  ): void {
    if (this.autoAllow.allows(id, request)) {
      channel
        .send({
          type: "permission_response",
          id,
          permissionId: request.permissionId,
          decision: "allow_once",
        })
        .catch(ignore);
      return;
    }
    // The status follows the sidecar's own status messages.
    this.updateQuery(id, (state) => ({ ...state, pendingApproval: request }));
  }

  // ---- state ----

  private appendMessages(id: string, messages: LiveMessage[]): void {
    if (messages.length === 0) return;
    this.states.append(id, this.states.latest(id), messages);
    this.announce();
  }

  /** Applies `change` to the thread's latest state; returning the same state changes nothing. */
  private updateQuery(id: string, change: (state: QueryState) => QueryState): void {
    const current = this.states.latest(id);
    const next = change(current);
    if (next !== current) this.setQuery(id, next);
  }

  private setQuery(id: string, state: QueryState): void {
    this.states.set(id, state);
    this.announce();
  }

  // A burst of messages ends in one announcement, not one per message.
  private announce(): void {
    if (this.announcing) return;
    this.announcing = true;
    queueMicrotask(() => {
      this.announcing = false;
      this.listeners.notify();
    });
  }
}
