import { defineConfig } from "vitest/config";

// The product service's tests: its real executable, on SQLite files and on a PostgreSQL server
// of the suite's own that the global setup starts and stops.
export default defineConfig({
  test: {
    include: ["tests/service/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/service/support/postgresSetup.ts"],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
