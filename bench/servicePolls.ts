// Sign-in status polls per second that kestul-service answers on one core (taskset to CPU 0),
// on SQLite and on PostgreSQL, loaded by wrk on the other core over kept-alive connections.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { withPostgres, withService } from "./lib/productService.js";
import { sqliteDatabase } from "../driver/productService.js";
import { printTable } from "./lib/table.js";

const run = promisify(execFile);
const seconds = 10;
const connections = 32;

interface Load {
  perSecond: number;
  latency: Record<string, string>;
  errors: string;
}

async function pollLoad(baseUrl: string, sessionId: string): Promise<Load> {
  const url = `${baseUrl}/api/auth/status?session_id=${sessionId}`;
  const { stdout } = await run("taskset", [
    "-c",
    "1",
    "wrk",
    "-t1",
    `-c${connections}`,
    `-d${seconds}s`,
    "--latency",
    url,
  ]);
  const perSecond = Number(/Requests\/sec:\s+([\d.]+)/.exec(stdout)?.[1]);
  if (!Number.isFinite(perSecond)) throw new Error(`wrk said:\n${stdout}`);
  const latency = Object.fromEntries(
    [...stdout.matchAll(/^\s+(50|99)%\s+(\S+)/gm)].map((match) => [match[1]!, match[2]!]),
  );
  const errors = /Non-2xx or 3xx responses: (\d+)|Socket errors: .*/.exec(stdout)?.[0] ?? "none";
  return { perSecond, latency, errors };
}

async function measure(database: string): Promise<Load> {
  return withService(
    database,
    [],
    async (client) => {
      const sessionId = crypto.randomUUID();
      await client.post("/api/auth/session", { sessionId });
      return pollLoad(client.baseUrl, sessionId);
    },
    0,
  );
}

export async function benchServicePolls(): Promise<void> {
  const rows: string[][] = [];
  for (const [store, load] of [
    ["SQLite", () => measure(sqliteDatabase())],
    ["PostgreSQL", () => withPostgres(measure)],
  ] as const) {
    const result = await load();
    rows.push([
      store,
      result.perSecond.toFixed(0),
      result.latency["50"] ?? "",
      result.latency["99"] ?? "",
      result.errors,
    ]);
  }
  printTable(
    `Status polls answered on one core, wrk with ${connections} kept-alive connections for ${seconds} s`,
    ["store", "polls / s", "p50", "p99", "errors"],
    rows,
  );
}
