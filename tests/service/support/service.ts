// What the service's tests do beside starting it (driver/productService.ts): SQL on a database
// of either kind, certificates, and requests with exactly the headers given.
import { execFile } from "node:child_process";
import { request as httpRequest } from "node:http";
import { join } from "node:path";
import { promisify } from "node:util";
import { psql } from "../../../driver/postgres.js";

const run = promisify(execFile);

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
