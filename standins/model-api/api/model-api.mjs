// One request through the stand-in: read, log, check the key, injected failures, route.
import { errorBody, replyFor, tokenEstimate } from "./replies.mjs";
import { writeJson, writeMessage } from "./stream.mjs";

const CONTROL_PREFIX = "/__control/";
const MAX_LOGGED = 200;

export class ModelApi {
  #basePath;
  #apiKey;
  #requests = [];
  #failure = null;

  constructor({ basePath, apiKey }) {
    this.#basePath = basePath;
    this.#apiKey = apiKey;
  }

  async handle(request, response) {
    const url = new URL(request.url, "http://127.0.0.1");
    const text = await readBody(request);
    const body = jsonValue(text);
    if (url.pathname.startsWith(CONTROL_PREFIX))
      return this.#control(request.method, url.pathname, body, response);

    this.#requests.push({
      method: request.method,
      path: url.pathname,
      url: request.url,
      headers: request.headers,
      body: body ?? text,
    });
    if (this.#requests.length > MAX_LOGGED) this.#requests.shift();

    const path = this.#apiPath(url.pathname);
    if (path === null) return this.#unknown(request, url, response);
    if (this.#apiKey !== null && request.headers["x-api-key"] !== this.#apiKey) {
      return writeJson(response, 401, errorBody(401, "invalid x-api-key"));
    }
    const failure = this.#takeFailure();
    if (failure?.status === 0) return response.socket?.destroy();
    if (failure)
      return writeJson(response, failure.status, errorBody(failure.status, failure.message));

    if (request.method === "POST" && path === "/v1/messages") {
      if (!isObject(body))
        return writeJson(response, 400, errorBody(400, "the body is not a JSON object"));
      return writeMessage(response, body, replyFor(body));
    }
    if (request.method === "POST" && path === "/v1/messages/count_tokens") {
      return writeJson(response, 200, { input_tokens: tokenEstimate(text) });
    }
    return this.#unknown(request, url, response);
  }

  // The API's own path below the base path, or null for a path outside it.
  #apiPath(pathname) {
    if (!pathname.startsWith(`${this.#basePath}/`)) return null;
    return pathname.slice(this.#basePath.length);
  }

  #unknown(request, url, response) {
    process.stderr.write(`[model-api] unknown request: ${request.method} ${url.pathname}\n`);
    writeJson(response, 404, errorBody(404, `no such endpoint: ${request.method} ${url.pathname}`));
  }

  #takeFailure() {
    const failure = this.#failure;
    if (failure === null) return null;
    if (failure.remaining !== null && --failure.remaining <= 0) this.#failure = null;
    return failure;
  }

  #control(method, pathname, body, response) {
    const name = pathname.slice(CONTROL_PREFIX.length);
    if (method === "GET" && name === "requests")
      return writeJson(response, 200, { requests: this.#requests });
    if (method === "POST" && name === "reset") {
      this.#requests = [];
      this.#failure = null;
      return writeJson(response, 200, {});
    }
    if (method === "POST" && name === "fail" && isObject(body) && Number.isInteger(body.status)) {
      const count = Number.isInteger(body.count) && body.count > 0 ? body.count : null;
      const message = typeof body.message === "string" ? body.message : "injected failure";
      this.#failure = { status: body.status, message, remaining: count };
      return writeJson(response, 200, {});
    }
    writeJson(response, 404, { error: `no control ${method} ${name}` });
  }
}

async function readBody(request) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  return Buffer.concat(chunks).toString("utf8");
}

function jsonValue(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

const isObject = (value) => typeof value === "object" && value !== null && !Array.isArray(value);
