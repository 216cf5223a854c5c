// The model API that the agent's requests reach through the service's address. The stand-in
// model API answers there itself, under the path of the service's agent proxy; this is the one
// place that says where the agent's model requests go.
import type { ChildProcess } from "node:child_process";
import { once } from "node:events";
import { resolve } from "node:path";
import { startListening } from "./listening.js";
import { serviceUrl } from "./service.js";

const server = resolve(import.meta.dirname, "../../../standins/model-api/server.mjs");
const proxyPath = "/api/agent";

export interface ModelRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: { messages?: { role: string; content: unknown }[] } | string;
}

export class ModelApi {
  private constructor(private readonly child: ChildProcess) {}

  static async start(): Promise<ModelApi> {
    const port = new URL(serviceUrl).port;
    return new ModelApi(await startListening(server, ["--port", port, "--base-path", proxyPath]));
  }

  /** The model requests the agent made, oldest first. */
  async requests(): Promise<ModelRequest[]> {
    const answer = (await this.control("requests")) as { requests: ModelRequest[] };
    return answer.requests;
  }

  /** Every model request from now on fails with `status` and `message`, until a reset. */
  async fail(status: number, message: string): Promise<void> {
    await this.control("fail", { status, message });
  }

  async reset(): Promise<void> {
    await this.control("reset", {});
  }

  /** Ends the stand-in; resolves once its port is free again. */
  async stop(): Promise<void> {
    const exited = once(this.child, "exit");
    this.child.kill();
    await exited;
  }

  private async control(name: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${serviceUrl}/__control/${name}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  }
}

/** The text of a request's last user message. */
export function lastUserText(request: ModelRequest): string {
  if (typeof request.body === "string") return "";
  const last = request.body.messages?.filter((message) => message.role === "user").at(-1);
  if (!last) return "";
  if (typeof last.content === "string") return last.content;
  return (last.content as { type: string; text?: string; content?: unknown }[])
    .map((block) =>
      block.type === "text" ? (block.text ?? "") : JSON.stringify(block.content ?? ""),
    )
    .join("\n");
}
