// The product service and its outside peers, started for a benchmark: kestul-service on a
// SQLite file or a PostgreSQL database, the suite's PostgreSQL server, the model API stand-in.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createPostgresDatabase, startPostgres } from "../../driver/postgres.js";
import { type ServiceClient, sqliteDatabase, startService } from "../../driver/productService.js";
import { type ServerProcess, startModelApi } from "../../driver/serverProcess.js";

// Rates far above what one machine can send, so that the limiter never answers 429.
const unlimited = ["--rate-limit", "1000000000", "--rate-burst", "1000000000"];

// Starts the service (on CPU `cpu` when given) and runs `work` with it; stops it after.
export async function withService<T>(
  database: string,
  args: string[],
  work: (client: ServiceClient, service: ServerProcess) => Promise<T>,
  cpu?: number,
): Promise<T> {
  const logs = mkdtempSync(join(tmpdir(), "bench-service-"));
  const { service, client } = await startService(database, [...unlimited, ...args], {
    cpu,
    stderrFile: join(logs, "service.log"),
  });
  try {
    return await work(client, service);
  } finally {
    await service.stop("SIGTERM");
    rmSync(logs, { recursive: true, force: true });
  }
}

// Runs `work` with a fresh database on a PostgreSQL server of its own, stopped after.
export async function withPostgres<T>(work: (database: string) => Promise<T>): Promise<T> {
  const server = await startPostgres();
  try {
    return await work(await createPostgresDatabase(server.conninfo));
  } finally {
    await server.stop();
  }
}

// The operator's key that the model API stand-in takes.
export const benchOperatorKey = "sk-bench-operator-key";

// Runs `work` with the model API stand-in and the service (on SQLite) forwarding to it; stops
// both after.
export async function withModelApiBehindService<T>(
  work: (modelApiUrl: string, client: ServiceClient, service: ServerProcess) => Promise<T>,
): Promise<T> {
  const scratch = mkdtempSync(join(tmpdir(), "bench-model-api-"));
  const keyFile = join(scratch, "upstream-key");
  writeFileSync(keyFile, `${benchOperatorKey}\n`);
  const { server: modelApi, baseUrl: modelApiUrl } = await startModelApi([
    "--api-key-file",
    keyFile,
  ]);
  try {
    return await withService(
      sqliteDatabase(),
      ["--upstream-url", modelApiUrl, "--upstream-key-file", keyFile],
      (client, service) => work(modelApiUrl, client, service),
    );
  } finally {
    await modelApi.stop("SIGTERM");
    rmSync(scratch, { recursive: true, force: true });
  }
}
