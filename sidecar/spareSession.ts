// The session started ahead of its thread, so that a new thread's first answer comes fast. Its
// agent program holds memory for as long as it lives, and kestul lives all day: a spare left
// unused for the idle time is closed, and started again when the page next asks for one.
import type { AgentSession } from "./agentSession";
import type { Log } from "./output";
import { offersLocalModel, type SessionSettings } from "./sessionSettings";

const defaultSpareIdleSeconds = 600;

/** The idle time `KESTUL_SPARE_IDLE_SECONDS` names, in milliseconds; the default for none. */
export function spareIdleMs(value: string | undefined, log: Log): number {
  if (value === undefined || value === "") return defaultSpareIdleSeconds * 1000;
  const seconds = Number(value);
  if (Number.isFinite(seconds) && seconds > 0) return seconds * 1000;
  log.note(`ignored KESTUL_SPARE_IDLE_SECONDS=${value}: not a positive number of seconds`);
  return defaultSpareIdleSeconds * 1000;
}

const sameSettings = (a: SessionSettings, b: SessionSettings) =>
  a.cwd === b.cwd &&
  a.sessionToken === b.sessionToken &&
  a.proxyUrl === b.proxyUrl &&
  offersLocalModel(a) === offersLocalModel(b);

export class SpareSession {
  private session: AgentSession | null = null;
  // One one-shot timer while a spare waits, started again by each use.
  private idleTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly idleMs: number,
    private readonly start: (settings: SessionSettings) => AgentSession,
    private readonly log: Log,
  ) {}

  /** The spare for `settings`, started unless it is there already; its idle time starts over. */
  prepare(settings: SessionSettings): AgentSession {
    if (this.session && sameSettings(this.session.settings, settings)) {
      this.armIdleTimer();
      return this.session;
    }
    this.session?.close();
    return this.keep(this.start(settings));
  }

  /** Starts a spare for `settings` when there is none. */
  ensure(settings: SessionSettings): void {
    if (!this.session) this.keep(this.start(settings));
  }

  /** Hands the spare over when it was started for `settings`; one for other settings is closed. */
  take(settings: SessionSettings): AgentSession | null {
    const session = this.drop();
    if (!session || sameSettings(session.settings, settings)) return session;
    session.close();
    return null;
  }

  /** The session's program has ended by itself. */
  forget(session: AgentSession): void {
    if (this.session === session) this.drop();
  }

  close(): void {
    this.drop()?.close();
  }

  private keep(session: AgentSession): AgentSession {
    this.session = session;
    this.armIdleTimer();
    return session;
  }

  private drop(): AgentSession | null {
    clearTimeout(this.idleTimer);
    this.idleTimer = undefined;
    const session = this.session;
    this.session = null;
    return session;
  }

  private armIdleTimer(): void {
    clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => {
      this.log.note(`closed the spare session, unused for ${this.idleMs / 1000} s`);
      this.close();
    }, this.idleMs);
  }
}
