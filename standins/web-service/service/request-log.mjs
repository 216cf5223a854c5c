// The requests the service has seen, newest last, for tests to inspect.
const MAX_ENTRIES = 1000;

export class RequestLog {
  #entries = [];

  add(request, url, body) {
    this.#entries.push({
      method: request.method,
      path: url.pathname,
      url: request.url,
      headers: request.headers,
      body: body === "" ? null : (jsonValue(body) ?? body),
    });
    if (this.#entries.length > MAX_ENTRIES) this.#entries.shift();
  }

  entries() {
    return this.#entries;
  }
}

function jsonValue(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
