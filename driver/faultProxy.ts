// A proxy in front of the real product service for what the service cannot be made to do: fail
// a request (a 500, or a connection that drops) or hold its answer back. Every other request is
// forwarded unchanged but for Host, which names the service as it expects, and each request's
// head is kept for the test to look at.
import { once } from "node:events";
import {
  createServer,
  request as forward,
  type IncomingHttpHeaders,
  type IncomingMessage,
  type Server,
  type ServerResponse,
} from "node:http";
import type { AddressInfo } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

export interface SeenRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
}

// Headers of one connection only, which a proxy does not pass on.
const hopByHop = new Set([
  "connection",
  "keep-alive",
  "proxy-connection",
  "transfer-encoding",
  "te",
  "trailer",
  "upgrade",
]);

function endToEnd(headers: IncomingHttpHeaders): IncomingHttpHeaders {
  return Object.fromEntries(Object.entries(headers).filter(([name]) => !hopByHop.has(name)));
}

export class FaultProxy {
  readonly requests: SeenRequest[] = [];
  private readonly failures = new Map<string, { status: number; left: number }>();
  private readonly delays = new Map<string, number>();

  private constructor(
    private readonly server: Server,
    private readonly target: URL,
  ) {}

  /** Listens on `address` (an http URL; port 0 lets the system pick) and forwards to `target`. */
  static async start(address: string, target: string): Promise<FaultProxy> {
    const server = createServer();
    const proxy = new FaultProxy(server, new URL(target));
    server.on("request", (request, response) => void proxy.handle(request, response));
    const { hostname, port } = new URL(address);
    server.listen(Number(port), hostname);
    await once(server, "listening");
    return proxy;
  }

  /** Where it listens. */
  get url(): string {
    const { address, port } = this.server.address() as AddressInfo;
    return `http://${address}:${port}`;
  }

  /** The next `count` requests to `path` answer `status`; 0 drops their connection instead. */
  fail(path: string, status: number, count = 1): void {
    this.failures.set(path, { status, left: count });
  }

  /** Every request to `path` is forwarded `ms` late; 0 ends that. */
  delay(path: string, ms: number): void {
    if (ms > 0) this.delays.set(path, ms);
    else this.delays.delete(path);
  }

  /** Forgets the failures and delays still to come, and the requests seen. */
  reset(): void {
    this.failures.clear();
    this.delays.clear();
    this.requests.length = 0;
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    this.server.close();
    await once(this.server, "close");
  }

  private async handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const path = new URL(request.url!, this.target).pathname;
    this.requests.push({ method: request.method!, path, headers: request.headers });
    // A browser's preflight is never failed or held: the request it clears is.
    const preflight =
      request.method === "OPTIONS" &&
      request.headers["access-control-request-method"] !== undefined;
    if (!preflight) {
      const delay = this.delays.get(path);
      if (delay !== undefined) await sleep(delay);
      const failure = this.takeFailure(path);
      if (failure === 0) {
        request.socket.destroy();
        return;
      }
      if (failure !== null) {
        request.resume();
        // Readable by the page that asked, as the service's own answers are.
        const origin = request.headers.origin;
        response.writeHead(failure, {
          "Content-Type": "application/json",
          Vary: "Origin",
          ...(origin === undefined ? {} : { "Access-Control-Allow-Origin": origin }),
        });
        response.end(JSON.stringify({ error: "injected failure" }));
        return;
      }
    }
    const onward = forward(
      {
        hostname: this.target.hostname,
        port: this.target.port,
        method: request.method,
        path: request.url,
        headers: { ...endToEnd(request.headers), host: this.target.host },
      },
      (answer) => {
        response.writeHead(answer.statusCode!, endToEnd(answer.headers));
        answer.pipe(response);
      },
    );
    onward.on("error", () => request.socket.destroy());
    request.pipe(onward);
  }

  private takeFailure(path: string): number | null {
    const failure = this.failures.get(path);
    if (failure === undefined) return null;
    if (--failure.left <= 0) this.failures.delete(path);
    return failure.status;
  }
}
