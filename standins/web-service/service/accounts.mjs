// Browser sign-ins, the account tokens they hand out, and revocations.
import { randomBytes } from "node:crypto";

export const DEFAULT_ACCOUNT = "local-user";

export function newToken() {
  return randomBytes(32).toString("base64url");
}

export class Accounts {
  #signIns = new Map(); // sessionId -> { status: "pending" | "complete" | "expired", token? }
  #tokens = new Map(); // token -> { account, revoked }
  #revocations = [];

  openSignIn(sessionId) {
    this.#signIns.set(sessionId, { status: "pending" });
  }

  signIn(sessionId) {
    return this.#signIns.get(sessionId);
  }

  // Binds a token to the sign-in (made up when none is given); a sign-in the
  // desktop never announced is taken as started. Null when it has expired.
  completeSignIn(sessionId, { token, account = DEFAULT_ACCOUNT } = {}) {
    const signIn = this.#signIns.get(sessionId);
    if (signIn?.status === "expired") return null;
    if (signIn?.status === "complete" && token === undefined) return signIn.token;
    const bound = this.issueToken(account, token);
    this.#signIns.set(sessionId, { status: "complete", token: bound });
    return bound;
  }

  expireSignIn(sessionId) {
    this.#signIns.set(sessionId, { status: "expired" });
  }

  issueToken(account, token = newToken()) {
    this.#tokens.set(token, { account, revoked: false });
    return token;
  }

  // Revokes by the caller's own token; null when that token is unknown or revoked.
  revoke(callerToken, scope) {
    const caller = this.#tokens.get(callerToken);
    if (!caller || caller.revoked) return null;
    const targets =
      scope === "self"
        ? [callerToken]
        : [...this.#tokens].filter(([token, entry]) => token !== callerToken && entry.account === caller.account && !entry.revoked).map(([token]) => token);
    for (const token of targets) this.#tokens.get(token).revoked = true;
    this.#revocations.push({ token: callerToken, scope, revoked: targets });
    return targets.length;
  }

  snapshot() {
    return {
      sessions: [...this.#signIns].map(([sessionId, signIn]) => ({ sessionId, ...signIn })),
      tokens: [...this.#tokens].map(([token, entry]) => ({ token, ...entry })),
      revocations: this.#revocations,
    };
  }
}
