// The real kestul-service executable on a port of its own, on a fresh database of either kind,
// and the requests a desktop and a browser make of it.
import { execFile } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { ServerProcess } from "../../standins/service-process";

const run = promisify(execFile);
export const serviceExecutable = resolve(import.meta.dirname, "../../../build/kestul-service");

export function sqliteDatabase() {
  return join(mkdtempSync(join(tmpdir(), "kestul-service-")), "service.db");
}

let databases = 0;
// A database of its own on a PostgreSQL server (the connection string of one of its databases).
export async function createPostgresDatabase(server: string) {
  const name = `service_${process.pid}_${++databases}`;
  await psql(server, `CREATE DATABASE ${name}`);
  return server.replace(/dbname=\S+/, `dbname=${name}`);
}

export async function psql(conninfo: string, sql: string) {
  const { stdout } = await run("psql", [
    conninfo,
    "-X",
    "-A",
    "-t",
    "-v",
    "ON_ERROR_STOP=1",
    "-c",
    sql,
  ]);
  return stdout.trim();
}

// Runs SQL on a database of either kind, beside a service that may have it open; yields the
// rows as text, one a line.
export async function sql(database: string, statement: string) {
  if (database.includes("dbname=")) return psql(database, statement);
  const { stdout } = await run("sqlite3", ["-bail", "-cmd", ".timeout 10000", database, statement]);
  return stdout.trim();
}

// A self-signed certificate for 127.0.0.1 that nothing trusts, with its key, in `dir`.
export async function selfSignedCertificate(dir: string) {
  const key = join(dir, "tls.key");
  const cert = join(dir, "tls.pem");
  await run("openssl", [
    "req",
    "-x509",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:prime256v1",
    "-nodes",
    "-days",
    "1",
    "-subj",
    "/CN=127.0.0.1",
    "-addext",
    "subjectAltName=IP:127.0.0.1",
    "-keyout",
    key,
    "-out",
    cert,
  ]);
  return { key, cert };
}

export async function startService(database: string, args: string[] = []) {
  const { server, baseUrl } = await ServerProcess.start(serviceExecutable, [
    "--port",
    "0",
    "--database",
    database,
    ...args,
  ]);
  return { service: server, baseUrl, client: new ServiceClient(baseUrl) };
}

export interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

// One request on a connection of its own, with exactly the headers given. A server may answer
// before it has read the whole body and close: the answer counts, the failed write does not.
export function rawRequest(
  url: string,
  options: {
    method?: string;
    // A list sends the header once per value.
    headers?: Record<string, string | string[]>;
    body?: string | Buffer;
    chunked?: boolean;
    // The request target as it goes on the wire, where the URL would drop "." segments.
    path?: string;
    // The address the request comes from: any of 127.0.0.0/8 reaches a service on 127.0.0.1.
    localAddress?: string;
  } = {},
) {
  const { hostname, port, pathname, search } = new URL(url);
  return new Promise<Answer>((resolveAnswer, reject) => {
    let answered = false;
    const request = httpRequest(
      {
        hostname,
        port,
        path: options.path ?? `${pathname}${search}`,
        method: options.method ?? "GET",
        headers: options.headers,
        localAddress: options.localAddress,
        agent: false,
      },
      (response) => {
        answered = true;
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => chunks.push(chunk));
        response.on("end", () =>
          resolveAnswer({
            status: response.statusCode!,
            headers: response.headers,
            body: Buffer.concat(chunks).toString("utf8"),
          }),
        );
        response.on("error", reject);
      },
    );
    request.on("error", (error) => {
      if (!answered) reject(error);
    });
    if (options.chunked) request.setHeader("Transfer-Encoding", "chunked");
    else if (options.body !== undefined && !request.hasHeader("Content-Length"))
      request.setHeader("Content-Length", Buffer.byteLength(options.body));
    if (options.body !== undefined) request.write(options.body);
    request.end();
  });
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

  // A whole sign-in as the desktop and the browser make it; yields the token.
  async signIn(account = "alice", sessionId: string = crypto.randomUUID()): Promise<string> {
    await this.post("/api/auth/session", { sessionId });
    const done = await this.completeForm({ session_id: sessionId, account });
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

// Whether `condition` holds within `ms` milliseconds, looked at every 20 ms.
export async function becomes(condition: () => boolean, ms: number) {
  for (const end = Date.now() + ms; !condition(); ) {
    if (Date.now() > end) return false;
    await new Promise((wake) => setTimeout(wake, 20));
  }
  return true;
}
