// A model API stand-in that a test scripts: it logs every request that reaches it, answers as
// the test says (or never), and counts the connections the service holds open to it.
import { mkdtempSync, writeFileSync } from "node:fs";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { until } from "../../../driver/until.js";
import { listenOnLoopback } from "./loopbackServer.js";

export interface SeenRequest {
  method: string;
  url: string;
  // name, value, name, value, … as they came, names in their original case
  rawHeaders: string[];
  body: string;
}

export async function scriptedUpstream(
  answer: (request: IncomingMessage, response: ServerResponse, body: string) => void,
) {
  const requests: SeenRequest[] = [];
  const server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const body = Buffer.concat(chunks).toString("utf8");
      requests.push({
        method: request.method!,
        url: request.url!,
        rawHeaders: request.rawHeaders,
        body,
      });
      answer(request, response, body);
    });
  });
  const { url, sockets, close } = await listenOnLoopback(server);
  return {
    url,
    requests,
    // Connections the service has open to it now.
    openConnections: () => sockets.size,
    // Requests that have arrived whole, whatever their answer.
    arrived: (count: number) =>
      until(
        async () => requests.length,
        (arrived) => arrived >= count,
        `${count} requests at the upstream`,
        30_000,
        20,
      ),
    close,
  };
}

// The values of one header in a logged request, in their order.
export function headerValues(request: SeenRequest, name: string) {
  const values: string[] = [];
  for (let index = 0; index < request.rawHeaders.length; index += 2) {
    if (request.rawHeaders[index]!.toLowerCase() === name.toLowerCase())
      values.push(request.rawHeaders[index + 1]!);
  }
  return values;
}

// Answers every request 200 with a JSON body.
export const answerJson =
  (body = "{}") =>
  (_request: IncomingMessage, response: ServerResponse) => {
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(body);
  };

let keyFile: string | undefined;
// The service's settings for forwarding to `url` with an operator's key of the tests' own.
export function upstreamSettings(url: string) {
  if (keyFile === undefined) {
    keyFile = join(mkdtempSync(join(tmpdir(), "kestul-upstream-key-")), "upstream-key");
    writeFileSync(keyFile, "sk-operator-key-for-tests\n");
  }
  return ["--upstream-url", url, "--upstream-key-file", keyFile];
}
