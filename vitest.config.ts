import { defineConfig } from "vitest/config";
import { interfaceDefines } from "./scripts/lib/interface-defines.mjs";

// The unit tests see the build's settings as the bundles do.
export default defineConfig(async () => ({
  define: await interfaceDefines("build/interface-settings.json"),
  test: {
    include: [
      "tests/interface/**/*.test.ts",
      "tests/standins/**/*.test.ts",
      "tests/sidecar/**/*.test.ts",
    ],
    environment: "node",
  },
}));
