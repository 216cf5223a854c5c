// Where the agent's model requests go in the end-to-end tests: the real product service on its
// usual address, whose agent proxy forwards them with the operator's key to the stand-in model
// API on a port of its own. This is the one place that says so.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type ServerProcess, startModelApi } from "./serverProcess.js";
import { Service } from "./service.js";

/** The operator's key, which the service alone holds and sends on to the model API. */
export const operatorKey = "sk-operator-e2e";

export interface ModelRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: { messages?: { role: string; content: unknown }[] } | string;
}

export class ModelApi {
  private constructor(
    private readonly api: ServerProcess,
    private readonly apiUrl: string,
    private readonly scratch: string,
    private readonly service: Service,
  ) {}

  /** The stand-in model API, and the service in front of it with the operator's key. */
  static async start(): Promise<ModelApi> {
    const scratch = mkdtempSync(join(tmpdir(), "kestul-model-api-"));
    const keyFile = join(scratch, "upstream.key");
    writeFileSync(keyFile, operatorKey, { mode: 0o600 });
    const { server, baseUrl } = await startModelApi(["--api-key-file", keyFile]);
    const service = await Service.start(serviceSettings(baseUrl, scratch, true));
    return new ModelApi(server, baseUrl, scratch, service);
  }

  /** Starts the service again on its usual address; without the key, as one nobody configured. */
  async startService({ withKey = true }: { withKey?: boolean } = {}): Promise<void> {
    await this.service.run(serviceSettings(this.apiUrl, this.scratch, withKey));
  }

  /** Ends the service; resolves once its port is free again. */
  async stopService(): Promise<void> {
    await this.service.end();
  }

  /** An account token, from a sign-in as the desktop and the browser make it. */
  signIn(): Promise<string> {
    return this.service.client.signIn();
  }

  /** The model requests that reached the model API, oldest first. */
  async requests(): Promise<ModelRequest[]> {
    const answer = (await this.control("requests")) as { requests: ModelRequest[] };
    return answer.requests;
  }

  async reset(): Promise<void> {
    await this.control("reset", {});
  }

  async stop(): Promise<void> {
    await this.service.stop();
    await this.api.stop("SIGTERM");
    rmSync(this.scratch, { recursive: true, force: true });
  }

  private async control(name: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${this.apiUrl}/__control/${name}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  }
}

// The service's settings for forwarding to the model API at `apiUrl`, with the key in `scratch`.
function serviceSettings(apiUrl: string, scratch: string, withKey: boolean): string[] {
  return [
    "--upstream-url",
    apiUrl,
    ...(withKey ? ["--upstream-key-file", join(scratch, "upstream.key")] : []),
  ];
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
