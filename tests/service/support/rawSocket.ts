// Requests written byte for byte on a connection of their own: what an HTTP client library
// would refuse to send, or would send otherwise.
import { connect, type Socket } from "node:net";

export interface RawAnswer {
  // 0 when the service closed the connection without answering
  status: number;
  head: string;
  body: string;
}

export function connectTo(baseUrl: string): Promise<Socket> {
  const { hostname, port } = new URL(baseUrl);
  return new Promise((resolveSocket, reject) => {
    const socket = connect(Number(port), hostname, () => resolveSocket(socket));
    socket.once("error", reject);
  });
}

// Writes the request as it goes on the wire and reads until the service closes the connection
// (the request should ask for "Connection: close"). A service may close before it has read
// everything: the answer counts, the failed write does not.
export async function rawExchange(baseUrl: string, request: string | Buffer): Promise<RawAnswer> {
  const socket = await connectTo(baseUrl);
  return new Promise((resolveAnswer) => {
    const chunks: Buffer[] = [];
    socket.on("data", (chunk: Buffer) => chunks.push(chunk));
    socket.on("error", () => socket.destroy());
    socket.on("close", () => resolveAnswer(parseAnswer(Buffer.concat(chunks).toString("latin1"))));
    socket.write(request);
  });
}

export function parseAnswer(text: string): RawAnswer {
  const end = text.indexOf("\r\n\r\n");
  const head = end < 0 ? text : text.slice(0, end);
  const status = /^HTTP\/1\.[01] (\d{3})/.exec(head)?.[1];
  return { status: status ? Number(status) : 0, head, body: end < 0 ? "" : text.slice(end + 4) };
}

// The host and port a request to the service names in its Host header.
export const hostOf = (baseUrl: string) => new URL(baseUrl).host;
