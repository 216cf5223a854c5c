import { describe, expect, it } from "vitest";
import { agentConfigDir, agentEnvironment, modelApiBase } from "../../sidecar/agentOptions";
import type { SessionSettings } from "../../sidecar/sessionSettings";

const settings: SessionSettings = {
  cwd: "/home/u",
  sessionToken: "kst-token",
  proxyUrl: "https://kestul.example/",
  localLlmAvailability: "unavailable_unknown",
};

describe("the agent program's environment", () => {
  const env = agentEnvironment(
    {
      PATH: "/usr/bin",
      HOME: "/home/u",
      KESTUL_TEST_RUN: "run-1",
      ANTHROPIC_API_KEY: "sk-user",
      ANTHROPIC_BASE_URL: "https://elsewhere",
      CLAUDE_CODE_USE_BEDROCK: "1",
      CLAUDE_CONFIG_DIR: "/home/u/.claude",
      CLAUDECODE: "1",
    },
    settings,
    "/data/dev.kestul.Kestul/agent",
  );

  it("keeps the user's environment but none of their own agent setup", () => {
    expect(env).toMatchObject({ PATH: "/usr/bin", HOME: "/home/u", KESTUL_TEST_RUN: "run-1" });
    expect(env).not.toHaveProperty("ANTHROPIC_API_KEY");
    expect(env).not.toHaveProperty("CLAUDE_CODE_USE_BEDROCK");
    expect(env).not.toHaveProperty("CLAUDECODE");
  });

  it("reaches the model only through the service, with the account token", () => {
    expect(env).toMatchObject({
      ANTHROPIC_BASE_URL: "https://kestul.example/api/agent",
      ANTHROPIC_AUTH_TOKEN: "kst-token",
      CLAUDE_CONFIG_DIR: "/data/dev.kestul.Kestul/agent",
      CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
      DISABLE_TELEMETRY: "1",
      DISABLE_AUTOUPDATER: "1",
      CLAUDE_CODE_MAX_RETRIES: "2",
    });
  });

  it.each([
    ["http://127.0.0.1:8787", "http://127.0.0.1:8787/api/agent"],
    ["https://kestul.example//", "https://kestul.example/api/agent"],
  ])("puts the proxy of %s at %s", (proxyUrl, base) => {
    expect(modelApiBase(proxyUrl)).toBe(base);
  });

  it.each<[Record<string, string>, string]>([
    [{ XDG_DATA_HOME: "/xdg", HOME: "/home/u" }, "/xdg/dev.kestul.Kestul/agent"],
    [
      { XDG_DATA_HOME: "relative", HOME: "/home/u" },
      "/home/u/.local/share/dev.kestul.Kestul/agent",
    ],
    [{ HOME: "/home/u" }, "/home/u/.local/share/dev.kestul.Kestul/agent"],
  ])("keeps the agent's configuration in the data directory: %o", (inherited, dir) => {
    expect(agentConfigDir(inherited)).toBe(dir);
  });
});
