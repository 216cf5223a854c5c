// The databases a test may run the service on: a SQLite file, or a database of its own on the
// suite's PostgreSQL server.
import { inject } from "vitest";
import { sqliteDatabase } from "../../../driver/productService.js";
import { createPostgresDatabase } from "../../../driver/postgres.js";

export const postgresDatabase = () => createPostgresDatabase(inject("postgres"));

export const storeKinds = [
  ["SQLite", async () => sqliteDatabase()],
  ["PostgreSQL", postgresDatabase],
] as const;
