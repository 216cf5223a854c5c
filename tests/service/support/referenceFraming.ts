// How bytes sent on one connection divide into requests, as Node's own HTTP/1.1 server reads
// them (llhttp with its strict defaults): the reference that the service's framing is held to.
import { once } from "node:events";
import { createServer } from "node:http";
import { connect, type Socket } from "node:net";

export interface FramedRequest {
  method: string;
  url: string;
  body: string;
}

export interface Framing {
  requests: FramedRequest[];
  // The parser refused what followed the last request it framed.
  refused: boolean;
}

// How long a connection is given to end by itself: one that a framing leaves waiting for more
// bytes is ended then.
export const settleMs = 2_000;

// Resolves once the socket has closed, or `settleMs` after it was opened, whichever is first.
export function closedOrSettled(socket: Socket) {
  return new Promise<boolean>((resolveClosed) => {
    const timer = setTimeout(() => {
      socket.destroy();
      resolveClosed(false);
    }, settleMs);
    socket.on("close", () => {
      clearTimeout(timer);
      resolveClosed(true);
    });
  });
}

export async function referenceFraming(bytes: Buffer): Promise<Framing> {
  const requests: FramedRequest[] = [];
  let refused = false;
  const server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      requests.push({
        method: request.method!,
        url: request.url!,
        body: Buffer.concat(chunks).toString("latin1"),
      });
      response.end();
    });
  });
  server.on("clientError", (_error, socket: Socket) => {
    refused = true;
    socket.destroy();
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address() as { port: number };
  const socket = connect(port, "127.0.0.1");
  socket.on("error", () => socket.destroy());
  socket.resume();
  socket.write(bytes);
  await closedOrSettled(socket);
  server.closeAllConnections();
  server.close();
  await once(server, "close");
  return { requests, refused };
}
