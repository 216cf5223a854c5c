import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  AccountSession,
  type AccountState,
  type HttpRequest,
  type HttpResponse,
} from "../../../interface/account/accountSession";
import type { SecretStore } from "../../../interface/host/ports";
import { systemTimers } from "../../../interface/lib/timers";
import { FakeKvFile, FakeKvFileStore, useFakeTimers } from "../fakes/sessionFakes";
import { deferred } from "../../lib/deferred";
import { settle } from "../../lib/settle";

const BASE = "https://service.test";
const TOKEN_KEY = "session_token";
const signInId = (n: number): string => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;

type SecretOperation = "get" | "set" | "delete";

/** A keychain in memory; its calls are logged as "op key", never with the value. */
class FakeKeychain implements SecretStore {
  readonly items = new Map<string, string>();
  readonly calls: string[] = [];
  readonly failing = new Set<SecretOperation>();

  async get(key: string): Promise<string | null> {
    this.begin("get", key);
    return this.items.get(key) ?? null;
  }

  async set(key: string, value: string): Promise<void> {
    this.begin("set", key);
    this.items.set(key, value);
  }

  async delete(key: string): Promise<void> {
    this.begin("delete", key);
    this.items.delete(key);
  }

  private begin(operation: SecretOperation, key: string): void {
    this.calls.push(`${operation} ${key}`);
    if (this.failing.has(operation)) throw new Error(`keychain ${operation} failed`);
  }
}

interface RecordedRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: unknown;
}

type Route = () => Promise<HttpResponse>;

const answer = (status: number, body: unknown): Promise<HttpResponse> =>
  Promise.resolve({ ok: status >= 200 && status < 300, json: async () => body });
const invalidJson = (): Promise<HttpResponse> =>
  Promise.resolve({ ok: true, json: () => Promise.reject(new SyntaxError("Unexpected token")) });
const unreachable = (): Promise<HttpResponse> => Promise.reject(new TypeError("Failed to fetch"));

/** The web service: answers only the routes it was given and records every request. */
class FakeService {
  readonly requests: RecordedRequest[] = [];
  private readonly routes = new Map<string, Route>();

  constructor(private readonly unexpected: string[]) {}

  /** `route` is "METHOD /path", the query left out. */
  on(route: string, respond: Route): void {
    this.routes.set(route, respond);
  }

  /** Answers each request with the next of `answers`; one more request is unexpected. */
  onInTurn(route: string, answers: Route[]): void {
    this.on(route, () => {
      const next = answers.shift();
      if (next) return next();
      this.unexpected.push(`one more ${route}`);
      return unreachable();
    });
  }

  readonly fetch = (url: string, request: HttpRequest): Promise<HttpResponse> => {
    this.requests.push({
      method: request.method,
      url,
      headers: request.headers ?? {},
      body: request.body === undefined ? undefined : JSON.parse(request.body),
    });
    const route = `${request.method} ${new URL(url).pathname}`;
    const respond = this.routes.get(route);
    if (!respond) {
      this.unexpected.push(route);
      return unreachable();
    }
    return respond();
  };

  count(route: string): number {
    return this.requests.filter(
      (request) => `${request.method} ${new URL(request.url).pathname}` === route,
    ).length;
  }
}

const SESSION_ROUTE = "POST /api/auth/session";
const STATUS_ROUTE = "GET /api/auth/status";
const REVOKE_ROUTE = "POST /api/auth/revoke";
const pending = () => answer(200, { status: "pending" });
const authPage = (n: number) => `${BASE}/auth?redirect=desktop&session_id=${signInId(n)}`;

let unexpected: string[];
let consoleCalls: unknown[][];

beforeEach(() => {
  unexpected = [];
  consoleCalls = [];
  useFakeTimers();
  for (const level of ["log", "info", "warn", "error", "debug"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      consoleCalls.push(args);
    });
  }
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  expect(unexpected).toEqual([]);
  // Failures are swallowed without a word, and so the token never reaches a log.
  expect(consoleCalls).toEqual([]);
});

function makeSession(
  options: { keychain?: FakeKeychain; files?: Record<string, FakeKvFile | Error> } = {},
) {
  const keychain = options.keychain ?? new FakeKeychain();
  const files = new FakeKvFileStore(options.files ?? {}, unexpected);
  const service = new FakeService(unexpected);
  const browser: string[] = [];
  let lastId = 0;
  const session = new AccountSession({
    secrets: keychain,
    files,
    fetch: service.fetch,
    openUrl: async (url) => {
      browser.push(url);
    },
    randomUUID: () => signInId(++lastId),
    timers: systemTimers,
    serviceBaseUrl: BASE,
  });
  const states: AccountState[] = [];
  session.subscribe(() => states.push(session.state));
  return { session, keychain, files, service, browser, states };
}

async function signedInSession(token = "tok-1") {
  const keychain = new FakeKeychain();
  keychain.items.set(TOKEN_KEY, token);
  const made = makeSession({ keychain });
  await made.session.start();
  keychain.calls.length = 0;
  return made;
}

/** Advances fake time and lets the requests it started answer. */
async function advance(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  await settle("immediate");
}

describe("loading at start", () => {
  it("takes the keychain's token without looking at the old settings file", async () => {
    const keychain = new FakeKeychain();
    keychain.items.set(TOKEN_KEY, "tok-1");
    const { session, files, states } = makeSession({ keychain });
    expect(session.state).toEqual({
      token: null,
      loading: true,
      waiting: false,
      unanswered: false,
    });
    await session.start();
    expect(states).toEqual([{ token: "tok-1", loading: false, waiting: false, unanswered: false }]);
    expect(keychain.calls).toEqual(["get session_token"]);
    expect(files.opened).toEqual([]);
  });

  it.each([
    ["no entry", null],
    ["an empty entry", ""],
  ])("with %s in the keychain, moves the token out of settings.json once", async (_, stored) => {
    const keychain = new FakeKeychain();
    if (stored !== null) keychain.items.set(TOKEN_KEY, stored);
    const settings = new FakeKvFile({ session_token: "old-token", theme: "dark" });
    const first = makeSession({ keychain, files: { "settings.json": settings } });
    await first.session.start();

    expect(first.session.state).toEqual({
      token: "old-token",
      loading: false,
      waiting: false,
      unanswered: false,
    });
    expect(keychain.items.get(TOKEN_KEY)).toBe("old-token");
    expect(keychain.calls).toEqual(["get session_token", "set session_token"]);
    expect(settings.calls).toEqual(["get session_token", "delete session_token", "save"]);
    expect(Object.fromEntries(settings.data)).toEqual({ theme: "dark" });

    // The next start finds it in the keychain and leaves the file alone.
    const later = makeSession({ keychain });
    await later.session.start();
    expect(later.session.state.token).toBe("old-token");
    expect(later.files.opened).toEqual([]);
  });

  it.each<[string, (keychain: FakeKeychain) => Record<string, FakeKvFile | Error>, string[]]>([
    [
      "an empty token in settings.json is left where it is",
      () => ({ "settings.json": new FakeKvFile({ session_token: "" }) }),
      ["get session_token"],
    ],
    [
      "settings.json holds no token",
      () => ({ "settings.json": new FakeKvFile({ theme: "dark" }) }),
      ["get session_token"],
    ],
    [
      "settings.json cannot be opened",
      () => ({ "settings.json": new Error("not a JSON object") }),
      [],
    ],
    [
      "the keychain refuses the moved token",
      (keychain) => {
        keychain.failing.add("set");
        return { "settings.json": new FakeKvFile({ session_token: "old-token" }) };
      },
      ["get session_token"],
    ],
    [
      "the token cannot be removed from settings.json",
      () => {
        const settings = new FakeKvFile({ session_token: "old-token" });
        settings.failing.add("delete");
        return { "settings.json": settings };
      },
      ["get session_token", "delete session_token"],
    ],
    [
      "the keychain cannot be asked (the old file is not looked at)",
      (keychain) => {
        keychain.failing.add("get");
        return {};
      },
      [],
    ],
  ])("signs out when %s", async (_, arrange, settingsCalls) => {
    const keychain = new FakeKeychain();
    const files = arrange(keychain);
    const { session } = makeSession({ keychain, files });
    await session.start();
    expect(session.state).toEqual({
      token: null,
      loading: false,
      waiting: false,
      unanswered: false,
    });
    const settings = files["settings.json"];
    if (settings instanceof FakeKvFile) {
      expect(settings.calls).toEqual(settingsCalls);
      expect(settings.callsOf("save")).toEqual([]);
    }
  });
});

describe("browser sign-in", () => {
  it("posts the sign-in id, opens the browser, polls every 2 s and accepts the token", async () => {
    const { session, service, browser, keychain } = makeSession();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.onInTurn(STATUS_ROUTE, [
      pending,
      () => answer(200, { status: "complete", token: "tok-new" }),
    ]);

    await session.beginSignIn();
    expect(session.state.waiting).toBe(true);
    expect(service.requests).toEqual([
      {
        method: "POST",
        url: `${BASE}/api/auth/session`,
        headers: { "Content-Type": "application/json" },
        body: { sessionId: signInId(1) },
      },
    ]);
    expect(browser).toEqual([authPage(1)]);

    await advance(1_999);
    expect(service.count(STATUS_ROUTE)).toBe(0);
    await advance(1);
    expect(service.requests.at(-1)).toEqual({
      method: "GET",
      url: `${BASE}/api/auth/status?session_id=${signInId(1)}`,
      headers: {},
      body: undefined,
    });
    expect(session.state).toEqual({ token: null, loading: true, waiting: true, unanswered: false });

    await advance(2_000);
    expect(session.state).toEqual({
      token: "tok-new",
      loading: true,
      waiting: false,
      unanswered: false,
    });
    expect(keychain.items.get(TOKEN_KEY)).toBe("tok-new");

    await advance(600_000);
    expect(service.count(STATUS_ROUTE)).toBe(2);
  });

  it('stops at "expired" and returns to the signed-out form', async () => {
    const { session, service, keychain } = makeSession();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.onInTurn(STATUS_ROUTE, [() => answer(200, { status: "expired" })]);
    await session.beginSignIn();
    await advance(2_000);
    expect(session.state).toMatchObject({ token: null, waiting: false });
    await advance(600_000);
    expect(service.count(STATUS_ROUTE)).toBe(1);
    expect(keychain.calls).toEqual([]);
  });

  it("gives up after 300 s without an end", async () => {
    const { session, service } = makeSession();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.on(STATUS_ROUTE, pending);
    await session.beginSignIn();
    await advance(299_999);
    expect(session.state.waiting).toBe(true);
    await advance(1);
    expect(session.state).toMatchObject({ token: null, waiting: false });
    const polls = service.count(STATUS_ROUTE);
    await advance(600_000);
    expect(service.count(STATUS_ROUTE)).toBe(polls);
  });

  it("stops polling when cancelled", async () => {
    const { session, service } = makeSession();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.on(STATUS_ROUTE, pending);
    await session.beginSignIn();
    await advance(2_000);
    session.cancelSignIn();
    expect(session.state.waiting).toBe(false);
    await advance(600_000);
    expect(service.count(STATUS_ROUTE)).toBe(1);
  });

  it("stops polling at tear-down", async () => {
    const { session, service } = makeSession();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.on(STATUS_ROUTE, pending);
    await session.beginSignIn();
    session.dispose();
    await advance(600_000);
    expect(service.count(STATUS_ROUTE)).toBe(0);
  });

  it("returns at once, without the browser, when the service is unreachable", async () => {
    const { session, service, browser, states } = makeSession();
    service.on(SESSION_ROUTE, unreachable);
    await session.beginSignIn();
    expect(states.map(({ waiting, unanswered }) => ({ waiting, unanswered }))).toEqual([
      { waiting: true, unanswered: false },
      { waiting: false, unanswered: true },
    ]);
    expect(browser).toEqual([]);
    await advance(600_000);
    expect(service.requests).toHaveLength(1);
  });

  it("forgets that the service did not answer once the next sign-in begins", async () => {
    const { session, service } = makeSession();
    service.onInTurn(SESSION_ROUTE, [unreachable, () => answer(200, {})]);
    service.on(STATUS_ROUTE, pending);
    await session.beginSignIn();
    expect(session.state.unanswered).toBe(true);
    await session.beginSignIn();
    expect(session.state).toMatchObject({ waiting: true, unanswered: false });
  });

  it("opens the browser and polls when the first request answers with an error status", async () => {
    const { session, service, browser } = makeSession();
    service.on(SESSION_ROUTE, () => answer(500, { error: "internal" }));
    service.onInTurn(STATUS_ROUTE, [() => answer(200, { status: "complete", token: "tok-new" })]);
    await session.beginSignIn();
    expect(browser).toEqual([authPage(1)]);
    await advance(2_000);
    expect(session.state).toMatchObject({ token: "tok-new", waiting: false });
  });

  it("neither opens the browser nor polls when cancelled before the first request answers", async () => {
    const { session, service, browser } = makeSession();
    const sessionAnswer = deferred<HttpResponse>();
    service.on(SESSION_ROUTE, () => sessionAnswer.promise);
    const signingIn = session.beginSignIn();
    session.cancelSignIn();
    sessionAnswer.resolve(answer(200, {}));
    await signingIn;
    expect(session.state.waiting).toBe(false);
    expect(browser).toEqual([]);
    await advance(600_000);
    expect(service.count(STATUS_ROUTE)).toBe(0);
  });

  it.each([
    ["a pending status", pending],
    ['"complete" without a token', () => answer(200, { status: "complete" })],
    ['"complete" with an empty token', () => answer(200, { status: "complete", token: "" })],
    [
      '"complete" with a token that is not text',
      () => answer(200, { status: "complete", token: 42 }),
    ],
    ["an answer that is not a JSON object", () => answer(200, "complete")],
    ["an answer that is not JSON", invalidJson],
    ["an error status", () => answer(503, {})],
    ["a failed request", unreachable],
  ])("keeps polling after %s", async (_, statusAnswer) => {
    const { session, service } = makeSession();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.onInTurn(STATUS_ROUTE, [
      statusAnswer,
      statusAnswer,
      () => answer(200, { status: "complete", token: "tok-new" }),
    ]);
    await session.beginSignIn();
    await advance(4_000);
    expect(session.state).toMatchObject({ token: null, waiting: true });
    await advance(2_000);
    expect(session.state).toMatchObject({ token: "tok-new", waiting: false });
  });

  it("keeps the token in memory when the keychain refuses it", async () => {
    const { session, service, keychain } = makeSession();
    keychain.failing.add("set");
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.onInTurn(STATUS_ROUTE, [() => answer(200, { status: "complete", token: "tok-new" })]);
    await session.beginSignIn();
    await advance(2_000);
    expect(session.state).toMatchObject({ token: "tok-new", waiting: false });
    expect(keychain.calls).toEqual(["set session_token"]);
  });
});

describe("overlapping polls", () => {
  it('starts a request every 2 s without waiting, and accepts a late "complete" after cancel', async () => {
    const { session, service, keychain } = makeSession();
    const first = deferred<HttpResponse>();
    const second = deferred<HttpResponse>();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.onInTurn(STATUS_ROUTE, [() => first.promise, () => second.promise]);
    await session.beginSignIn();
    await advance(4_000);
    expect(service.count(STATUS_ROUTE)).toBe(2);

    session.cancelSignIn();
    first.resolve(answer(200, { status: "complete", token: "tok-late" }));
    await settle("immediate");
    expect(session.state).toMatchObject({ token: "tok-late", waiting: false });
    expect(keychain.items.get(TOKEN_KEY)).toBe("tok-late");

    second.resolve(answer(200, { status: "expired" }));
    await settle("immediate");
    expect(session.state).toMatchObject({ token: "tok-late", waiting: false });
  });

  it('clears the waiting flag again on a late "expired", even for a sign-in begun since', async () => {
    const { session, service, browser } = makeSession();
    const late = deferred<HttpResponse>();
    service.on(SESSION_ROUTE, () => answer(200, {}));
    service.onInTurn(STATUS_ROUTE, [() => late.promise]);
    await session.beginSignIn();
    await advance(2_000);
    session.cancelSignIn();
    await session.beginSignIn();
    expect(browser).toEqual([authPage(1), authPage(2)]);
    expect(session.state.waiting).toBe(true);

    late.resolve(answer(200, { status: "expired" }));
    await settle("immediate");
    expect(session.state.waiting).toBe(false);
    await advance(600_000);
    expect(service.count(STATUS_ROUTE)).toBe(1);
  });
});

describe("sign out", () => {
  it.each([
    ["the service answers", () => answer(200, {})],
    ["the service answers with an error status", () => answer(500, {})],
    ["the service is unreachable", unreachable],
  ])("revokes this device's token and forgets it when %s", async (_, revokeAnswer) => {
    const { session, service, keychain } = await signedInSession("tok-1");
    service.on(REVOKE_ROUTE, revokeAnswer);
    await session.signOut();
    expect(service.requests).toEqual([
      {
        method: "POST",
        url: `${BASE}/api/auth/revoke`,
        headers: { "Content-Type": "application/json", "x-api-key": "tok-1" },
        body: { scope: "self" },
      },
    ]);
    expect(keychain.calls).toEqual(["delete session_token"]);
    expect(keychain.items.has(TOKEN_KEY)).toBe(false);
    expect(session.state.token).toBeNull();
  });

  it("forgets the token when the keychain refuses the delete", async () => {
    const { session, service, keychain } = await signedInSession();
    service.on(REVOKE_ROUTE, () => answer(200, {}));
    keychain.failing.add("delete");
    await session.signOut();
    expect(session.state.token).toBeNull();
  });

  it("sends no request without a token and still clears the keychain", async () => {
    const { session, keychain } = makeSession();
    await session.signOut();
    expect(keychain.calls).toEqual(["delete session_token"]);
    expect(session.state.token).toBeNull();
  });
});

describe("sign out everywhere", () => {
  it.each([
    ["a success status with a count", () => answer(200, { revoked: 3 }), 3],
    ["a success status without a count", () => answer(200, {}), 0],
    ["a count that is not a number", () => answer(200, { revoked: "3" }), 0],
    ["an error status", () => answer(500, { revoked: 3 }), 0],
    ["an answer that is not JSON", invalidJson, 0],
    ["an unreachable service", unreachable, 0],
  ])("yields the count from %s and keeps the token", async (_, revokeAnswer, count) => {
    const { session, service, keychain } = await signedInSession("tok-1");
    service.on(REVOKE_ROUTE, revokeAnswer);
    await expect(session.signOutEverywhere()).resolves.toBe(count);
    expect(service.requests).toEqual([
      {
        method: "POST",
        url: `${BASE}/api/auth/revoke`,
        headers: { "Content-Type": "application/json", "x-api-key": "tok-1" },
        body: { scope: "all-other" },
      },
    ]);
    expect(session.state.token).toBe("tok-1");
    expect(keychain.calls).toEqual([]);
  });

  it("yields 0 without a token and sends nothing", async () => {
    const { session, service } = makeSession();
    await expect(session.signOutEverywhere()).resolves.toBe(0);
    expect(service.requests).toEqual([]);
  });
});
