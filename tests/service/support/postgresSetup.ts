// Starts the suite's PostgreSQL server and stops it at the end.
import type { TestProject } from "vitest/node";
import { startPostgres } from "../../../driver/postgres.js";

declare module "vitest" {
  export interface ProvidedContext {
    // libpq connection string of the server's first database
    postgres: string;
  }
}

export default async function setup(project: TestProject) {
  const server = await startPostgres();
  project.provide("postgres", server.conninfo);
  return server.stop;
}
