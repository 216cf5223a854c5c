// The real product service where the test build of kestul looks for it, on a SQLite file of its
// own: on that address itself, or behind a fault proxy there when a test scripts failures.
import { rmSync } from "node:fs";
import { dirname } from "node:path";
import { FaultProxy } from "./faultProxy.js";
import { type ServiceClient, sqliteDatabase, startService } from "./productService.js";
import type { ServerProcess } from "./serverProcess.js";

export const serviceUrl = "http://127.0.0.1:8787";

export class Service {
  private running: { service: ServerProcess; client: ServiceClient } | null = null;
  private proxy: FaultProxy | null = null;
  private readonly database = sqliteDatabase();

  private constructor(private readonly port: number) {}

  /** The service on the address kestul looks at, with `args`. */
  static async start(args: string[] = []): Promise<Service> {
    const service = new Service(Number(new URL(serviceUrl).port));
    await service.run(args);
    return service;
  }

  /** The service on a port of its own, behind a fault proxy on the address kestul looks at. */
  static async behindFaults(): Promise<Service> {
    const service = new Service(0);
    await service.run([]);
    service.proxy = await FaultProxy.start(serviceUrl, service.client.baseUrl);
    return service;
  }

  /** The proxy in front, of a service started `behindFaults`. */
  get faults(): FaultProxy {
    if (this.proxy === null) throw new Error("the service has no fault proxy in front");
    return this.proxy;
  }

  /** The running service's client: its own address, past any proxy. */
  get client(): ServiceClient {
    if (this.running === null) throw new Error("the service is not running");
    return this.running.client;
  }

  /** Starts the service again on the same database, with `args`. */
  async run(args: string[]): Promise<void> {
    const { service, client } = await startService(this.database, args, { port: this.port });
    this.running = { service, client };
  }

  /** Ends the service; resolves once its port is free again. The database stays. */
  async end(): Promise<void> {
    await this.running?.service.stop("SIGTERM");
    this.running = null;
  }

  async stop(): Promise<void> {
    await this.proxy?.stop();
    await this.end();
    rmSync(dirname(this.database), { recursive: true, force: true });
  }
}
