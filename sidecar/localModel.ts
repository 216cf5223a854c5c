// The on-device model, offered to the agent as a tool of an in-process MCP server. The
// sidecar cannot reach the model itself: each call goes out as "invoke_local_llm" and is
// answered by the matching "local_llm_result".
import { randomUUID } from "node:crypto";
import {
  createSdkMcpServer,
  tool,
  type McpSdkServerConfigWithInstance,
} from "@anthropic-ai/claude-agent-sdk";
import { z } from "zod";
import type { Log, Output } from "./output";

export const localModelServerName = "local_llm";
export const localModelToolName = `mcp__${localModelServerName}__generate`;

type Outcome = { text: string } | { error: string };

export class LocalModelRelay {
  private readonly pending = new Map<string, (outcome: Outcome) => void>();

  constructor(
    private readonly output: Output,
    private readonly log: Log,
  ) {}

  generate(prompt: string): Promise<Outcome> {
    const requestId = randomUUID();
    return new Promise((resolve) => {
      this.pending.set(requestId, resolve);
      this.output.send({ type: "invoke_local_llm", requestId, prompt });
    });
  }

  settle(requestId: string, outcome: { text?: string; error?: string }): void {
    const resolve = this.pending.get(requestId);
    if (!resolve) {
      this.log.note(`no on-device model request waits under ${requestId}`);
      return;
    }
    this.pending.delete(requestId);
    resolve(outcome.error !== undefined ? { error: outcome.error } : { text: outcome.text ?? "" });
  }

  /** A fresh server for one session (a server instance serves one client). */
  server(available: boolean): McpSdkServerConfigWithInstance {
    const description = available
      ? "Runs a prompt on the on-device language model of the user's computer and returns its " +
        "answer. The prompt never leaves the computer."
      : "The on-device language model of the user's computer is not available on this device; " +
        "calls fail.";
    return createSdkMcpServer({
      name: localModelServerName,
      version: "1.0.0",
      tools: [
        tool(
          "generate",
          description,
          { prompt: z.string().describe("the whole prompt for the on-device model") },
          async ({ prompt }) => {
            const outcome = await this.generate(prompt);
            return "error" in outcome
              ? { content: [{ type: "text", text: outcome.error }], isError: true }
              : { content: [{ type: "text", text: outcome.text }] };
          },
          // Offered up front rather than behind a tool search.
          { alwaysLoad: true },
        ),
      ],
    });
  }
}
