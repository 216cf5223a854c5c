// The build's settings as the interface's bundles see them: esbuild's defines, read from the
// interface-settings.json that CMake writes into its build directory.
import { readFile } from "node:fs/promises";

const names = {
  serviceBaseUrl: "__KESTUL_SERVICE_BASE_URL__",
  version: "__KESTUL_VERSION__",
  toggleShortcut: "__KESTUL_TOGGLE_SHORTCUT__",
  captureShortcut: "__KESTUL_CAPTURE_SHORTCUT__",
  sidecarRuntime: "__KESTUL_SIDECAR_RUNTIME__",
  sidecarScript: "__KESTUL_SIDECAR_SCRIPT__",
  agentProgram: "__KESTUL_AGENT_PROGRAM__",
};

export async function interfaceDefines(settingsFile) {
  const settings = JSON.parse(await readFile(settingsFile, "utf8"));
  return Object.fromEntries(
    Object.entries(names).map(([setting, name]) => {
      if (typeof settings[setting] !== "string") {
        throw new Error(`${settingsFile} holds no ${setting}`);
      }
      return [name, JSON.stringify(settings[setting])];
    }),
  );
}
