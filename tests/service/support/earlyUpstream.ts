// A model API stand-in that answers a request with a large body as soon as its head is in, and
// then reads nothing more of that connection, as a server that refuses the body does; smaller
// requests are read whole and answered with their body, on connections kept open.
import { createServer, type Socket } from "node:net";
import { listenOnLoopback } from "./loopbackServer.js";

// A body past this many bytes is refused unread.
export const earlyAnswerPast = 1 << 20;

function answer(socket: Socket, status: string, body: string) {
  socket.write(
    `HTTP/1.1 ${status}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`,
  );
}

export async function earlyUpstream() {
  const server = createServer((socket) => {
    let pending = Buffer.alloc(0);
    const onData = (chunk: Buffer) => {
      pending = Buffer.concat([pending, chunk]);
      for (;;) {
        const end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        const head = pending.subarray(0, end).toString("latin1");
        const length = Number(/^content-length:\s*(\d+)/im.exec(head)?.[1] ?? 0);
        if (length > earlyAnswerPast) {
          answer(socket, "413 Request Entity Too Large", '{"refused":"unread"}');
          socket.off("data", onData);
          socket.pause();
          return;
        }
        if (pending.length < end + 4 + length) return;
        const body = pending.subarray(end + 4, end + 4 + length).toString("utf8");
        pending = pending.subarray(end + 4 + length);
        answer(socket, "200 OK", JSON.stringify({ answering: body }));
      }
    };
    socket.on("data", onData);
    socket.on("error", () => socket.destroy());
  });
  const { url, close } = await listenOnLoopback(server);
  return { url, close };
}
