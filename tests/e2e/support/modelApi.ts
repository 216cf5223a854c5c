// Where the agent's model requests go in the end-to-end tests: the real product service on its
// usual address, whose agent proxy forwards them with the operator's key to the stand-in model
// API on a port of its own. This is the one place that says so.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { modelApi as modelApiScript, ServerProcess } from "../../standins/service-process.js";
import { serviceExecutable, ServiceClient } from "../../service/support/service.js";
import { serviceUrl } from "./service.js";

/** The operator's key, which the service alone holds and sends on to the model API. */
export const operatorKey = "sk-operator-e2e";

export interface ModelRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: { messages?: { role: string; content: unknown }[] } | string;
}

export class ModelApi {
  private service: ServerProcess | null = null;

  private constructor(
    private readonly api: ServerProcess,
    private readonly apiUrl: string,
    private readonly scratch: string,
  ) {}

  /** The stand-in model API, and the service in front of it with the operator's key. */
  static async start(): Promise<ModelApi> {
    const scratch = mkdtempSync(join(tmpdir(), "kestul-model-api-"));
    const keyFile = join(scratch, "upstream.key");
    writeFileSync(keyFile, operatorKey, { mode: 0o600 });
    const { server, baseUrl } = await ServerProcess.start(process.execPath, [
      modelApiScript,
      "--port",
      "0",
      "--api-key-file",
      keyFile,
    ]);
    const modelApi = new ModelApi(server, baseUrl, scratch);
    await modelApi.startService();
    return modelApi;
  }

  /** Starts the service on its usual address; without the key, as one nobody configured. */
  async startService({ withKey = true }: { withKey?: boolean } = {}): Promise<void> {
    const port = new URL(serviceUrl).port;
    const { server } = await ServerProcess.start(serviceExecutable, [
      "--port",
      port,
      "--database",
      join(this.scratch, "service.db"),
      "--upstream-url",
      this.apiUrl,
      ...(withKey ? ["--upstream-key-file", join(this.scratch, "upstream.key")] : []),
    ]);
    this.service = server;
  }

  /** Ends the service; resolves once its port is free again. */
  async stopService(): Promise<void> {
    await this.service?.stop("SIGTERM");
    this.service = null;
  }

  /** An account token, from a sign-in as the desktop and the browser make it. */
  signIn(): Promise<string> {
    return new ServiceClient(serviceUrl).signIn();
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
    await this.stopService();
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
