// The real product service, kestul-service from the build, started for tests, benchmarks and
// scripts on a database of their choice, and the requests a desktop and a browser make of it.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { ServerProcess } from "./serverProcess.js";
import { signInAtPage } from "./signInPage.js";

export const serviceExecutable = resolve(import.meta.dirname, "../build/kestul-service");

export function sqliteDatabase(): string {
  return join(mkdtempSync(join(tmpdir(), "kestul-service-")), "service.db");
}

export interface StartOptions {
  // 0 (the default) lets the system pick one.
  port?: number;
  // Runs the service on this CPU alone.
  cpu?: number;
  // Standard error into this file rather than kept in memory: for a service under load.
  stderrFile?: string;
}

export async function startService(
  database: string,
  args: string[] = [],
  { port = 0, cpu, stderrFile }: StartOptions = {},
) {
  const command = [serviceExecutable, "--port", String(port), "--database", database, ...args];
  const pinned = cpu === undefined ? command : ["taskset", "-c", String(cpu), ...command];
  const { server, baseUrl } = await ServerProcess.start(pinned[0]!, pinned.slice(1), {
    stderrFile,
  });
  return { service: server, baseUrl, client: new ServiceClient(baseUrl) };
}

export class ServiceClient {
  constructor(readonly baseUrl: string) {}

  post(path: string, body: unknown, headers: Record<string, string> = {}) {
    return fetch(`${this.baseUrl}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", ...headers },
      body: typeof body === "string" ? body : JSON.stringify(body),
    });
  }

  async status(sessionId: string) {
    const response = await fetch(
      `${this.baseUrl}/api/auth/status?session_id=${encodeURIComponent(sessionId)}`,
    );
    return { status: response.status, body: await response.json() };
  }

  // What the sign-in page's form sends.
  completeForm(fields: Record<string, string>) {
    return fetch(`${this.baseUrl}/auth/complete`, {
      method: "POST",
      body: new URLSearchParams(fields),
    });
  }

  // The page the desktop opens in the browser for a sign-in.
  signInPage(sessionId: string): string {
    return `${this.baseUrl}/auth?redirect=desktop&session_id=${encodeURIComponent(sessionId)}`;
  }

  // A whole sign-in as the desktop and the browser make it; yields the token.
  async signIn(account = "alice", sessionId: string = crypto.randomUUID()): Promise<string> {
    await this.post("/api/auth/session", { sessionId });
    const done = await signInAtPage(this.signInPage(sessionId), { account });
    if (done.status !== 200) throw new Error(`sign-in answered ${done.status}`);
    const { body } = await this.status(sessionId);
    return body.token;
  }

  // Whether the service takes the token, asked where nothing changes: without an upstream key
  // the agent proxy answers 503 to a live token and 401 to any other.
  async accepts(token: string) {
    const response = await this.post(
      "/api/agent/v1/messages",
      {},
      { Authorization: `Bearer ${token}` },
    );
    if (response.status !== 503 && response.status !== 401)
      throw new Error(`the proxy answered ${response.status}`);
    return response.status === 503;
  }

  async revoke(token: string, scope: string) {
    const response = await this.post("/api/auth/revoke", { scope }, { "x-api-key": token });
    return { status: response.status, body: await response.json() };
  }
}
