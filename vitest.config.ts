import { defineConfig } from "vitest/config";

export default defineConfig({
  define: {
    __KESTUL_SERVICE_BASE_URL__: JSON.stringify("http://127.0.0.1:8787"),
    __KESTUL_VERSION__: JSON.stringify("0.0.0-test"),
    __KESTUL_TOGGLE_SHORTCUT__: JSON.stringify("super+shift+Space"),
    __KESTUL_CAPTURE_SHORTCUT__: JSON.stringify("super+shift+KeyJ"),
    __KESTUL_SIDECAR_RUNTIME__: JSON.stringify("binaries/runtime"),
    __KESTUL_SIDECAR_SCRIPT__: JSON.stringify("resources/sidecar.mjs"),
    __KESTUL_AGENT_PROGRAM__: JSON.stringify("resources/claude-code/claude"),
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
