// Starts the suite's PostgreSQL server (scripts/lib/postgres-cluster) and stops it at the end.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import type { TestProject } from "vitest/node";

const run = promisify(execFile);
const cluster = resolve(import.meta.dirname, "../../../scripts/lib/postgres-cluster");

declare module "vitest" {
  export interface ProvidedContext {
    // libpq connection string of the server's first database
    postgres: string;
  }
}

export default async function setup(project: TestProject) {
  const dir = mkdtempSync(join(tmpdir(), "kestul-postgres-"));
  const { stdout } = await run(cluster, ["start", dir]);
  project.provide("postgres", stdout.trim());
  return async () => {
    await run(cluster, ["stop", dir]);
    rmSync(dir, { recursive: true, force: true });
  };
}
