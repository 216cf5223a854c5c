// Runs the stand-in sidecar the way the app does: node with the script path and
// KESTUL_CLAUDE_CLI_PATH in the environment.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { once } from "node:events";
import { fileURLToPath } from "node:url";
import { ChildLines } from "../../driver/childLines.js";

const sidecarDir = fileURLToPath(new URL("../../standins/agent-sidecar/", import.meta.url));
const sidecarScript = `${sidecarDir}sidecar.mjs`;
export const cliPlaceholder = `${sidecarDir}claude-code/claude`;

export type Message = Record<string, any>;

export class SidecarProcess {
  readonly child: ChildProcessWithoutNullStreams;
  readonly stdout: ChildLines;
  readonly stderr: ChildLines;
  readonly exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;

  // Resolves once the sidecar has said it is up.
  static async start(
    env: Record<string, string | undefined> = { KESTUL_CLAUDE_CLI_PATH: cliPlaceholder },
  ) {
    const sidecar = new SidecarProcess(env);
    await sidecar.waitForMessage((message) => message.id === "init");
    return sidecar;
  }

  private constructor(env: Record<string, string | undefined>) {
    this.child = spawn(process.execPath, [sidecarScript], {
      env: { PATH: process.env.PATH, ...env },
    });
    this.stdout = new ChildLines(this.child.stdout);
    this.stderr = new ChildLines(this.child.stderr);
    this.exited = once(this.child, "exit").then(([code, signal]) => ({ code, signal }));
  }

  send(message: Message) {
    this.sendRaw(`${JSON.stringify(message)}\n`);
  }

  sendRaw(text: string) {
    this.child.stdin.write(text);
  }

  // The parsed messages among the output lines [from, to).
  messages(from = 0, to = this.stdout.lines.length): Message[] {
    return this.stdout.lines.slice(from, to).flatMap((line) => {
      const message = parseObject(line);
      return message ? [message] : [];
    });
  }

  // Waits for the first message from index `from` on that `accepts`; yields its line index.
  waitForMessage(accepts: (message: Message) => boolean, from = 0): Promise<number> {
    return this.stdout.waitFor((line) => {
      const message = parseObject(line);
      return message !== null && accepts(message);
    }, from);
  }

  // Sends one message and collects what the thread gets until its run ends.
  async exchange(message: Message, threadId: string = message.id): Promise<Message[]> {
    const from = this.stdout.lines.length;
    this.send(message);
    const end = await this.waitForMessage(
      (m) =>
        m.id === threadId && m.type === "status" && (m.status === "done" || m.status === "idle"),
      from,
    );
    return this.messages(from, end + 1).filter((m) => m.id === threadId);
  }

  async stop() {
    this.child.kill("SIGKILL");
    await this.exited;
  }
}

export function parseObject(line: string): Message | null {
  try {
    const value = JSON.parse(line);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// One readable word per message, so a whole run compares as a list.
export function summarize(message: Message): string[] {
  switch (message.type) {
    case "status":
      return [`status:${message.status}`];
    case "error":
      return [`error:${message.error}`];
    case "commands":
      return [`commands:${message.commands.length}`];
    case "permission_request":
      return [`permission_request:${message.toolName} ${JSON.stringify(message.toolInput)}`];
    case "message":
      if (message.message.type === "result") {
        const { result } = message.message;
        return [`result:${typeof result === "string" ? result : JSON.stringify(result)}`];
      }
      return message.message.message.content.map((block: Message) =>
        block.type === "text"
          ? `text:${block.text}`
          : `${block.type}:${block.name} ${JSON.stringify(block.input)}`,
      );
    default:
      return [`${message.type}`];
  }
}

export function threadQuery(id: string, prompt: string): Message {
  return {
    type: "query",
    id,
    prompt,
    cwd: "/home/tester",
    sessionToken: "token-abc",
    proxyUrl: "http://127.0.0.1:8787",
    localLlmAvailability: "unavailable_unknown",
  };
}
