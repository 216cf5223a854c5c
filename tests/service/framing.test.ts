// How the service divides the bytes of a connection into requests, held to an independent
// HTTP/1.1 parser (Node's own llhttp, strict): for each head and body, the service either
// refuses and closes the connection, or frames the requests exactly as the reference does, and
// no request behind a refused one reaches the model API.
import { connect } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { answerJson, scriptedUpstream, upstreamSettings } from "./support/scriptedUpstream";
import { servicesPerTest } from "./support/perTest";
import { closedOrSettled, referenceFraming, type FramedRequest } from "./support/referenceFraming";
import { sqliteDatabase, startService } from "../../driver/productService.js";
import type { ServerProcess } from "../../driver/serverProcess.js";

const startWith = servicesPerTest();

let upstream: Awaited<ReturnType<typeof scriptedUpstream>>;
beforeAll(async () => {
  upstream = await scriptedUpstream(answerJson());
});
afterAll(() => upstream.close());

interface Served {
  baseUrl: string;
  host: string;
  token: string;
  service: ServerProcess;
}

async function serve(start: typeof startService = startWith): Promise<Served> {
  const { baseUrl, client, service } = await start(sqliteDatabase(), [
    ...upstreamSettings(`${upstream.url}/model`),
  ]);
  return { baseUrl, host: new URL(baseUrl).host, token: await client.signIn(), service };
}

// The first request's head with `framing` as its last lines, its body, and a well-formed
// request behind it on the same connection.
function connectionBytes(served: Served, framing: string, body: string, version = "HTTP/1.1") {
  const credentials = `Host: ${served.host}\r\nAuthorization: Bearer ${served.token}\r\n`;
  return Buffer.from(
    `POST /api/agent/v1/messages ${version}\r\n${credentials}${framing}\r\n${body}` +
      `POST /api/agent/v1/messages/count_tokens HTTP/1.1\r\n${credentials}` +
      "Content-Length: 6\r\nConnection: close\r\n\r\nbehind",
    "latin1",
  );
}

interface ServiceAnswer {
  status: number;
  closes: boolean;
}

// What the service answers on one connection that carries `bytes`, and what reached the model
// API meanwhile, as the client sent it.
async function serviceFraming(served: Served, bytes: Buffer) {
  upstream.requests.splice(0);
  const { hostname, port } = new URL(served.baseUrl);
  const socket = connect(Number(port), hostname);
  socket.on("error", () => socket.destroy());
  const chunks: Buffer[] = [];
  socket.on("data", (chunk: Buffer) => chunks.push(chunk));
  socket.write(bytes);
  const closed = await closedOrSettled(socket);
  const text = Buffer.concat(chunks).toString("latin1");
  const answers: ServiceAnswer[] = [];
  for (const [, status, head] of text.matchAll(/HTTP\/1\.1 (\d{3})[^\r\n]*\r\n([\s\S]*?)\r\n\r\n/g))
    answers.push({ status: Number(status), closes: /^connection: close$/im.test(head!) });
  const forwarded: FramedRequest[] = upstream.requests.map((request) => ({
    method: request.method,
    url: request.url.replace(/^\/model\/v1\//, "/api/agent/v1/"),
    body: request.body,
  }));
  return { answers, closed, forwarded };
}

const chunked = "Transfer-Encoding: chunked\r\n";
const hello = "5\r\nhello\r\n0\r\n\r\n";
const length5 = "Content-Length: 5\r\n";

// [what, the head's last lines, the body, the service's refusal or "framed", the version]
const cases: [string, string, string, number | "framed", string?][] = [
  ["chunked", chunked, hello, "framed"],
  ["Chunked in capitals", "Transfer-Encoding: CHUNKED\r\n", hello, "framed"],
  ["chunked after a tab, with trailing space", "Transfer-Encoding:\tchunked \r\n", hello, "framed"],
  ["a list ending in chunked", "Transfer-Encoding: gzip, chunked\r\n", hello, 400],
  ["a list ending in another coding", "Transfer-Encoding: chunked, gzip\r\n", hello, 400],
  ["a known coding alone", "Transfer-Encoding: gzip\r\n", hello, 400],
  ["an unknown coding", "Transfer-Encoding: rot13\r\n", hello, 501],
  ["an unknown coding before chunked", "Transfer-Encoding: rot13, chunked\r\n", hello, 501],
  ["chunked twice in a list", "Transfer-Encoding: chunked, chunked\r\n", hello, 400],
  ["chunked on two lines", `${chunked}${chunked}`, hello, 400],
  [
    "another coding, then chunked on its own line",
    `Transfer-Encoding: gzip\r\n${chunked}`,
    hello,
    400,
  ],
  ["an empty list member", "Transfer-Encoding: , chunked\r\n", hello, 400],
  ["a quoted coding", 'Transfer-Encoding: "chunked"\r\n', hello, 400],
  ["a coding with a parameter", "Transfer-Encoding: chunked;q=1\r\n", hello, 400],
  ["chunked in HTTP/1.0", chunked, hello, 400, "HTTP/1.0"],
  ["chunked and a length", `${chunked}${length5}`, hello, 400],
  ["a space before the colon", "Transfer-Encoding : chunked\r\n", hello, 400],
  ["a length", length5, "hello", "framed"],
  ["a length with leading zeros", "Content-Length: 005\r\n", "hello", "framed"],
  ["a length with a sign", "Content-Length: +5\r\n", "hello", 400],
  ["a length in hex", "Content-Length: 0x5\r\n", "hello", 400],
  ["a negative length", "Content-Length: -5\r\n", "hello", 400],
  ["an empty length", "Content-Length: \r\n", "hello", 400],
  ["a length past 64 bits", "Content-Length: 18446744073709551621\r\n", "hello", 400],
  ["a length listed twice", "Content-Length: 5, 5\r\n", "hello", 400],
  ["a length on two lines", `${length5}${length5}`, "hello", 400],
  ["two different lengths", `${length5}Content-Length: 6\r\n`, "hello!", 400],
  ["chunk sizes with leading zeros", chunked, "0005\r\nhello\r\n000\r\n\r\n", "framed"],
  ["chunk sizes in capitals", chunked, "A\r\nhellohello\r\n0\r\n\r\n", "framed"],
  ["a chunk extension", chunked, "5;name=value\r\nhello\r\n0;last\r\n\r\n", "framed"],
  ["a quoted chunk extension", chunked, '5;name="a value"\r\nhello\r\n0\r\n\r\n', "framed"],
  ["a trailer", chunked, "5\r\nhello\r\n0\r\nx-trailer: 1\r\n\r\n", "framed"],
  ["a chunk size that is not hex", chunked, "5g\r\nhello\r\n0\r\n\r\n", 400],
  ["a chunk size in 0x form", chunked, "0x5\r\nhello\r\n0\r\n\r\n", 400],
  ["a negative chunk size", chunked, "-5\r\nhello\r\n0\r\n\r\n", 400],
  ["a chunk size past 64 bits", chunked, "10000000000000005\r\nhello\r\n0\r\n\r\n", 400],
  ["an empty chunk size", chunked, "\r\nhello\r\n0\r\n\r\n", 400],
  ["a chunk longer than its size", chunked, "5\r\nhello!\r\n0\r\n\r\n", 400],
  ["a last chunk without its blank line", chunked, "5\r\nhello\r\n0\r\n", 400],
  ["a megabyte chunk extension", chunked, `5;${"x".repeat(1 << 20)}\r\nhello\r\n0\r\n\r\n`, 413],
  ["a bare LF ending a header line", "X-Note: 1\n", "", 400],
  ["a bare CR in a header value", "X-Note: a\rb\r\n", "", 400],
  ["a bare LF after a chunk size", chunked, "5\nhello\r\n0\r\n\r\n", 400],
  ["a bare LF after chunk data", chunked, "5\r\nhello\n0\r\n\r\n", 400],
  ["a folded header line", "X-Note: a\r\n b\r\n", "", 400],
  ["a folded Transfer-Encoding", "Transfer-Encoding: gzip,\r\n chunked\r\n", hello, 400],
  ["a folded Content-Length", "Content-Length:\r\n 5\r\n", "hello", 400],
  ["a NUL in a header value", "X-Note: a\0b\r\n", "", 400],
  ["a NUL in a chunk extension", chunked, "5;a\0b\r\nhello\r\n0\r\n\r\n", 400],
  ["a NUL in a chunk size", chunked, "5\0\r\nhello\r\n0\r\n\r\n", 400],
  ["Host twice", "Host: elsewhere\r\n", "", 400],
];

describe("framing, held to Node's own parser", () => {
  // One service for the whole table: each case has a connection of its own.
  let served: Served;
  beforeAll(async () => {
    served = await serve(startService);
  });
  afterAll(() => served.service.stop("SIGKILL"));

  it.each(cases)("%s", async (_what, framing, body, expected, version) => {
    const bytes = connectionBytes(served, framing, body, version);
    const reference = await referenceFraming(bytes);
    const { answers, closed, forwarded } = await serviceFraming(served, bytes);

    // Whatever reached the model API was framed as the reference frames it.
    expect(reference.requests.slice(0, forwarded.length)).toEqual(forwarded);
    if (expected === "framed") {
      expect(reference).toEqual({ requests: forwarded, refused: false });
      expect(answers.map((answer) => answer.status)).toEqual([200, 200]);
      expect(closed).toBe(true);
      return;
    }
    // Refused with its connection: nothing behind it was read as a request.
    expect(forwarded).toEqual([]);
    expect(answers).toEqual([{ status: expected, closes: true }]);
    expect(closed).toBe(true);
  });
});

describe("a malformed chunked body", () => {
  it.each([
    ["a chunk size that is not hex", "zz\r\nhello\r\n0\r\n\r\n", 400],
    ["a megabyte chunk extension", `5;${"x".repeat(1 << 20)}\r\nhello\r\n0\r\n\r\n`, 413],
  ])("with %s is answered, and its refusal logged once", async (_what, body, status) => {
    const served = await serve();
    const { answers } = await serviceFraming(served, connectionBytes(served, chunked, body));
    expect(answers).toEqual([{ status, closes: true }]);
    const line = `POST /api/agent/v1/messages ${status}`;
    await served.service.stderr.waitFor((logged) => logged === line);
    expect(served.service.stderr.lines.filter((logged) => / [45]\d\d$/.test(logged))).toEqual([
      line,
    ]);
  });
});
