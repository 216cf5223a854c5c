import { defineConfig } from "vitest/config";

export default defineConfig({
  define: {
    __KESTUL_SERVICE_BASE_URL__: JSON.stringify("http://127.0.0.1:8787"),
    __KESTUL_VERSION__: JSON.stringify("0.0.0-test"),
  },
  test: {
    include: [
      "tests/interface/**/*.test.ts",
      "tests/standins/**/*.test.ts",
      "tests/sidecar/**/*.test.ts",
    ],
    environment: "node",
  },
});
