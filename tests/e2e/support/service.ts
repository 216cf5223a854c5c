// The stand-in product web service on the address the test build points at.
import type { ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { startListening } from "./listening.js";

export const serviceUrl = "http://127.0.0.1:8787";
const server = resolve(import.meta.dirname, "../../../standins/web-service/server.mjs");

export class Service {
  private constructor(private readonly child: ChildProcess) {}

  static async start(): Promise<Service> {
    return new Service(await startListening(server, ["--port", new URL(serviceUrl).port]));
  }

  async control(path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${serviceUrl}/__control/${path}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  }

  stop(): void {
    this.child.kill();
  }
}
