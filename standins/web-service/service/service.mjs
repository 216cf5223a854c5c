// One request through the stand-in: read, log, CORS, injected faults, route.
import { setTimeout as sleep } from "node:timers/promises";
import { Accounts } from "./accounts.mjs";
import { authRoutes } from "./auth-routes.mjs";
import { controlRoutes } from "./control-routes.mjs";
import { applyCors } from "./cors.mjs";
import { Faults } from "./faults.mjs";
import { BodyTooLarge, json, readBody, writeAnswer } from "./http.mjs";
import { RequestLog } from "./request-log.mjs";

const CONTROL_PREFIX = "/__control/";

export class Service {
  #allowedOrigins;

  constructor(allowedOrigins) {
    this.#allowedOrigins = allowedOrigins;
    this.reset();
  }

  reset() {
    this.accounts = new Accounts();
    this.faults = new Faults();
    this.requestLog = new RequestLog();
    this.routes = { ...authRoutes(this.accounts), ...controlRoutes(this) };
  }

  async handle(request, response) {
    writeAnswer(response, await this.#answer(request, response));
  }

  async #answer(request, response) {
    const url = new URL(request.url, "http://127.0.0.1");
    let body;
    try {
      body = await readBody(request);
    } catch (error) {
      if (error instanceof BodyTooLarge) return json(413, { error: "the body is too large" });
      throw error;
    }
    const control = url.pathname.startsWith(CONTROL_PREFIX);
    if (!control) this.requestLog.add(request, url, body);

    const preflight = applyCors(request, response, this.#allowedOrigins);
    if (preflight) return preflight;

    if (!control) {
      const delay = this.faults.delayFor(url.pathname);
      if (delay > 0) await sleep(delay);
      const failure = this.faults.takeFailure(url.pathname);
      if (failure === 0) return { drop: true };
      if (failure !== null) return json(failure, { error: "injected failure" });
    }

    const route = this.routes[url.pathname];
    if (!route) return json(404, { error: "not found" });
    const handler = route[request.method];
    if (!handler) return json(405, { error: `use ${Object.keys(route).join(" or ")}` });
    return handler({ url, headers: request.headers, body });
  }
}
