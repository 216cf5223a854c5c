import { isPlainObject } from "../../protocol/plainObject";
import type { SecretStore } from "../host/ports";
import { ignore } from "../lib/ignore";
import type { KvFileStore } from "../lib/keyValueFile";
import { Listeners, type Listener } from "../lib/listeners";
import type { CancelTimer, Timers } from "../lib/timers";

const TOKEN_KEY = "session_token";
// Older builds kept the token in this plain file; it is moved to the keychain once.
const LEGACY_SETTINGS_FILE = "settings.json";
const POLL_INTERVAL_MS = 2000;
const SIGN_IN_LIMIT_MS = 300_000;

export interface HttpRequest {
  method: "GET" | "POST";
  headers?: Record<string, string>;
  body?: string;
}

/** The part of an HTTP answer the session reads; the web view's Response has it. */
export interface HttpResponse {
  ok: boolean;
  json(): Promise<unknown>;
}

export type Fetch = (url: string, request: HttpRequest) => Promise<HttpResponse>;

export interface AccountSessionDeps {
  secrets: SecretStore;
  files: KvFileStore;
  fetch: Fetch;
  /** Opens the URL in the user's default browser. */
  openUrl: (url: string) => Promise<void>;
  randomUUID: () => string;
  timers: Timers;
  /** Scheme and host of the product web service, no trailing slash. */
  serviceBaseUrl: string;
}

export interface AccountState {
  /** None while signed out. */
  token: string | null;
  /** Until the stored token has been looked up. */
  loading: boolean;
  /** While a browser sign-in is under way. */
  waiting: boolean;
  /** The last sign-in ended because the service did not answer, until the next one begins. */
  unanswered: boolean;
}

type RevokeScope = "self" | "all-other";

/**
 * The account token for the product web service and the flows that get and give it
 * up. Every failure here is swallowed, and nothing here logs: the token must never
 * reach a log.
 */
export class AccountSession {
  private current: AccountState = {
    token: null,
    loading: true,
    waiting: false,
    unanswered: false,
  };
  private readonly listeners = new Listeners();
  private cancelPoll: CancelTimer | null = null;
  private cancelGiveUp: CancelTimer | null = null;
  // The sign-in whose first request is still out; cleared by cancel and tear-down so
  // that its answer no longer opens the browser.
  private startingSignIn: string | null = null;

  constructor(private readonly deps: AccountSessionDeps) {}

  get state(): AccountState {
    return this.current;
  }

  subscribe(listener: Listener): () => void {
    return this.listeners.add(listener);
  }

  /** Looks up the stored token; the loading flag clears whatever the outcome. */
  async start(): Promise<void> {
    const token = await this.findStoredToken();
    this.update(token ? { token, loading: false } : { loading: false });
  }

  async beginSignIn(): Promise<void> {
    const sessionId = this.deps.randomUUID();
    this.startingSignIn = sessionId;
    this.update({ waiting: true, unanswered: false });
    try {
      // Any HTTP answer counts as accepted; only a failed transport ends the sign-in.
      await this.postJson("/api/auth/session", { sessionId });
    } catch {
      if (this.startingSignIn === sessionId) {
        this.startingSignIn = null;
        this.update({ waiting: false, unanswered: true });
      }
      return;
    }
    if (this.startingSignIn !== sessionId) return;
    this.startingSignIn = null;
    this.deps
      .openUrl(`${this.deps.serviceBaseUrl}/auth?redirect=desktop&session_id=${sessionId}`)
      .catch(ignore);
    this.stopTimers();
    // Each tick starts its own request without waiting for the one before.
    this.cancelPoll = this.deps.timers.every(POLL_INTERVAL_MS, () => {
      void this.pollSignIn(sessionId);
    });
    this.cancelGiveUp = this.deps.timers.after(SIGN_IN_LIMIT_MS, () => {
      this.stopTimers();
      this.update({ waiting: false });
    });
  }

  cancelSignIn(): void {
    this.startingSignIn = null;
    this.stopTimers();
    this.update({ waiting: false });
  }

  /** Revokes this device's token where the service can be reached, and forgets it. */
  async signOut(): Promise<void> {
    const token = this.current.token;
    if (token) await this.revoke(token, "self").catch(ignore);
    await this.deps.secrets.delete(TOKEN_KEY).catch(ignore);
    this.update({ token: null });
  }

  /** Revokes every other token of the account; yields how many, 0 on any failure. */
  async signOutEverywhere(): Promise<number> {
    const token = this.current.token;
    if (!token) return 0;
    try {
      const response = await this.revoke(token, "all-other");
      if (!response.ok) return 0;
      const answer = await response.json();
      return isPlainObject(answer) && typeof answer.revoked === "number" ? answer.revoked : 0;
    } catch {
      return 0;
    }
  }

  dispose(): void {
    this.startingSignIn = null;
    this.stopTimers();
  }

  private async findStoredToken(): Promise<string | null> {
    let stored: string | null;
    try {
      stored = await this.deps.secrets.get(TOKEN_KEY);
    } catch {
      // Signed out for this run; the old file is not looked at.
      return null;
    }
    if (stored) return stored;
    try {
      return await this.moveLegacyToken();
    } catch {
      return null;
    }
  }

  private async moveLegacyToken(): Promise<string | null> {
    const settings = await this.deps.files.open(LEGACY_SETTINGS_FILE);
    const token = await settings.get(TOKEN_KEY);
    if (typeof token !== "string" || token === "") return null;
    await this.deps.secrets.set(TOKEN_KEY, token);
    await settings.delete(TOKEN_KEY);
    await settings.save();
    return token;
  }

  // Runs on after the timers stop: a late "complete" still signs in and a late
  // "expired" still clears the waiting flag.
  private async pollSignIn(sessionId: string): Promise<void> {
    let answer: unknown;
    try {
      const response = await this.deps.fetch(
        `${this.deps.serviceBaseUrl}/api/auth/status?session_id=${sessionId}`,
        { method: "GET" },
      );
      answer = await response.json();
    } catch {
      return;
    }
    if (!isPlainObject(answer)) return;
    if (answer.status === "complete" && typeof answer.token === "string" && answer.token !== "") {
      this.stopTimers();
      this.acceptToken(answer.token);
    } else if (answer.status === "expired") {
      this.stopTimers();
      this.update({ waiting: false });
    }
  }

  private acceptToken(token: string): void {
    this.update({ token, waiting: false });
    // Without the keychain the token lasts for this run only.
    this.deps.secrets.set(TOKEN_KEY, token).catch(ignore);
  }

  private revoke(token: string, scope: RevokeScope): Promise<HttpResponse> {
    return this.postJson("/api/auth/revoke", { scope }, { "x-api-key": token });
  }

  private postJson(
    path: string,
    body: Record<string, unknown>,
    headers: Record<string, string> = {},
  ): Promise<HttpResponse> {
    return this.deps.fetch(`${this.deps.serviceBaseUrl}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", ...headers },
      body: JSON.stringify(body),
    });
  }

  private stopTimers(): void {
    this.cancelPoll?.();
    this.cancelGiveUp?.();
    this.cancelPoll = null;
    this.cancelGiveUp = null;
  }

  private update(change: Partial<AccountState>): void {
    this.current = { ...this.current, ...change };
    this.listeners.notify();
  }
}
