// Slow clients against kestul-service (on one core): 1,000 connections from one address that
// send a request's head a byte every 2 s, while another client, from another address, polls a
// sign-in's status over a kept-alive connection and each poll is timed. The service should
// keep answering the other client, in little memory, and cut the slow connections at their
// head's deadline.
import { Agent, request as httpRequest } from "node:http";
import { connect, type Socket } from "node:net";
import { peakResidentBytes } from "./lib/processTree.js";
import { withService } from "./lib/productService.js";
import { sqliteDatabase } from "../driver/productService.js";
import { sleep } from "./lib/sleep.js";
import { median, percentile } from "./lib/stats.js";
import { megabytes, milliseconds, printTable, verdict } from "./lib/table.js";

const slowClients = 1000;
const byteEveryMs = 2000;
// The slow clients give up after this many bytes, if the service has not cut them by then.
const maxBytes = 15;
const pollPauseMs = 10;
// A poll that takes longer counts as taking this long.
const pollTimeoutMs = 5000;
const goalP99Ms = 50;
const goalMemoryBytes = 100e6;

interface SlowClient {
  socket: Socket;
  openedAt: number;
  cutAt?: number;
}

async function openSlowClient(port: number): Promise<SlowClient> {
  const socket = await new Promise<Socket>((resolveSocket, reject) => {
    const opened = connect(port, "127.0.0.1", () => resolveSocket(opened));
    opened.once("error", reject);
  });
  const client: SlowClient = { socket, openedAt: performance.now() };
  socket.on("error", () => {});
  socket.on("end", () => {
    client.cutAt = performance.now();
    socket.destroy();
  });
  socket.write("GET /api/releases/latest?target=linux");
  return client;
}

// Milliseconds for one status poll on the kept-alive connection.
function poll(agent: Agent, url: string): Promise<number> {
  const started = performance.now();
  return new Promise((resolveTime) => {
    const asked = httpRequest(url, { agent, localAddress: "127.0.0.2" }, (response) => {
      response.resume();
      response.on("end", () =>
        resolveTime(response.statusCode === 200 ? performance.now() - started : pollTimeoutMs),
      );
    });
    asked.setTimeout(pollTimeoutMs, () => asked.destroy());
    asked.on("error", () => resolveTime(pollTimeoutMs));
    asked.end();
  });
}

export async function benchServiceSlowClients(): Promise<void> {
  await withService(
    sqliteDatabase(),
    [],
    async (client, service) => {
      const sessionId = crypto.randomUUID();
      await client.post("/api/auth/session", { sessionId });
      const url = `${client.baseUrl}/api/auth/status?session_id=${sessionId}`;
      const agent = new Agent({ keepAlive: true, maxSockets: 1 });
      const port = Number(new URL(client.baseUrl).port);
      const baseline = peakResidentBytes(service.pid);

      const slow: SlowClient[] = [];
      for (let index = 0; index < slowClients; index++) slow.push(await openSlowClient(port));
      const open = () => slow.filter((one) => one.cutAt === undefined);
      const polls: number[] = [];
      for (let sent = 0; sent < maxBytes && open().length > 0; sent++) {
        for (const end = performance.now() + byteEveryMs; performance.now() < end; ) {
          polls.push(await poll(agent, url));
          await sleep(pollPauseMs);
        }
        for (const one of open()) one.socket.write("x");
      }
      const peak = peakResidentBytes(service.pid);
      const uncut = open().length;
      for (const one of slow) one.socket.destroy();
      agent.destroy();

      const cutAfter = slow
        .filter((one) => one.cutAt !== undefined)
        .map((one) => one.cutAt! - one.openedAt);
      const p99 = percentile(polls, 99);
      printTable(
        `${slowClients} clients sending a byte every ${byteEveryMs / 1000} s from one address, ` +
          `while another polls: ${polls.length} polls`,
        ["measure", "value", "goal", "result"],
        [
          ["poll median", milliseconds(median(polls), 2), "", ""],
          ["poll p99", milliseconds(p99, 2), `≤ ${goalP99Ms} ms`, verdict(p99 <= goalP99Ms)],
          [
            "service memory at most",
            `${megabytes(peak)} (${megabytes(baseline)} before)`,
            `≤ ${megabytes(goalMemoryBytes)}`,
            verdict(peak <= goalMemoryBytes),
          ],
          [
            "slow clients cut by the service",
            `${slowClients - uncut} of ${slowClients}`,
            "all",
            verdict(uncut === 0),
          ],
          [
            "cut after (median, latest)",
            cutAfter.length > 0
              ? `${milliseconds(median(cutAfter), 0)}, ${milliseconds(Math.max(...cutAfter), 0)}`
              : "",
            "",
            "",
          ],
        ],
      );
    },
    0,
  );
}
