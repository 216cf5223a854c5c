// A PostgreSQL server of its own for the product service, in a temporary directory
// (scripts/lib/postgres-cluster starts it, as the user nobody when run as root), and databases
// on it.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const cluster = resolve(import.meta.dirname, "../scripts/lib/postgres-cluster");

/** Starts a server; yields the libpq connection string of its first database. */
export async function startPostgres(): Promise<{ conninfo: string; stop(): Promise<void> }> {
  const dir = mkdtempSync(join(tmpdir(), "kestul-postgres-"));
  const stop = async () => {
    await run(cluster, ["stop", dir]);
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    const { stdout } = await run(cluster, ["start", dir]);
    return { conninfo: stdout.trim(), stop };
  } catch (error) {
    await stop().catch(() => {}); // says no more than the failed start
    throw error;
  }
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
