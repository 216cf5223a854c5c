// How the agent's program is started for a session: only through the kestul service, with
// the account token as its credential, nothing of the user's own agent setup, and no traffic
// beyond the model requests.
import type { CanUseTool, Options } from "@anthropic-ai/claude-agent-sdk";
import { homedir } from "node:os";
import { isAbsolute, join } from "node:path";
import { localModelServerName, type LocalModelRelay } from "./localModel";
import { offersLocalModel, type SessionSettings } from "./sessionSettings";

const applicationId = "dev.kestul.Kestul";

/** The agent's configuration directory, inside the application's data directory. */
export function agentConfigDir(env: NodeJS.ProcessEnv): string {
  const dataHome =
    env.XDG_DATA_HOME && isAbsolute(env.XDG_DATA_HOME)
      ? env.XDG_DATA_HOME
      : join(env.HOME || homedir(), ".local", "share");
  return join(dataHome, applicationId, "agent");
}

/** The model API base the service's proxy serves the agent under. */
export function modelApiBase(proxyUrl: string): string {
  return `${proxyUrl.replace(/\/+$/, "")}/api/agent`;
}

// The user's own settings for the agent's program (keys, endpoints, providers, switches) are
// no business of this session.
const isAgentVariable = (name: string) =>
  name.startsWith("ANTHROPIC_") || name.startsWith("CLAUDE_") || name === "CLAUDECODE";

export function agentEnvironment(
  inherited: NodeJS.ProcessEnv,
  settings: SessionSettings,
  configDir: string,
): Record<string, string> {
  const env: Record<string, string> = {};
  for (const [name, value] of Object.entries(inherited)) {
    if (value !== undefined && !isAgentVariable(name)) env[name] = value;
  }
  return {
    ...env,
    ANTHROPIC_BASE_URL: modelApiBase(settings.proxyUrl),
    ANTHROPIC_AUTH_TOKEN: settings.sessionToken,
    CLAUDE_CONFIG_DIR: configDir,
    CLAUDE_AGENT_SDK_CLIENT_APP: "kestul",
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    DISABLE_TELEMETRY: "1",
    DISABLE_ERROR_REPORTING: "1",
    DISABLE_AUTOUPDATER: "1",
    // An unreachable or refusing service becomes an error in the thread within seconds.
    CLAUDE_CODE_MAX_RETRIES: "2",
    // A program that cannot start says why in a result, not only on its standard error.
    CLAUDE_CODE_STARTUP_FAILURE_RESULTS: "1",
  };
}

export interface SessionRuntime {
  cliPath: string;
  configDir: string;
  inherited: NodeJS.ProcessEnv;
  relay: LocalModelRelay;
  onStderr: (text: string) => void;
}

export function agentOptions(
  settings: SessionSettings,
  runtime: SessionRuntime,
  canUseTool: CanUseTool,
): Options {
  return {
    pathToClaudeCodeExecutable: runtime.cliPath,
    cwd: settings.cwd,
    env: agentEnvironment(runtime.inherited, settings, runtime.configDir),
    // Every tool use the program would ask about comes to the person through canUseTool.
    permissionMode: "default",
    canUseTool,
    // No settings files of the user or of the project: rules the person grants live in the
    // session alone.
    settingSources: [],
    mcpServers: { [localModelServerName]: runtime.relay.server(offersLocalModel(settings)) },
    stderr: runtime.onStderr,
  };
}
