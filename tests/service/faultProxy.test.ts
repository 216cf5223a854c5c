// The fault proxy that the end-to-end tests put in front of the real service: what it is told to
// fail never reaches the service, and everything else passes as if it were not there.
import { afterEach, describe, expect, it } from "vitest";
import { FaultProxy } from "../../driver/faultProxy.js";
import { ServiceClient, sqliteDatabase } from "../../driver/productService.js";
import { servicesPerTest } from "./support/perTest";

const startWith = servicesPerTest();

let proxy: FaultProxy | undefined;
afterEach(async () => {
  await proxy?.stop();
  proxy = undefined;
});

// The service, and a client that reaches it through the proxy.
async function behindProxy() {
  const { client: direct } = await startWith(sqliteDatabase());
  proxy = await FaultProxy.start("http://127.0.0.1:0", direct.baseUrl);
  return { direct, proxied: new ServiceClient(proxy.url), proxy };
}

const announce = (client: ServiceClient, sessionId: string) =>
  client.post("/api/auth/session", { sessionId }, { Origin: "app://localhost" });

describe("the fault proxy", () => {
  it("passes a whole sign-in and a revocation through, the page's origin and answers kept", async () => {
    const { direct, proxied, proxy } = await behindProxy();
    const sessionId = crypto.randomUUID();
    const opened = await announce(proxied, sessionId);
    expect(opened.status).toBe(200);
    expect(opened.headers.get("access-control-allow-origin")).toBe("app://localhost");
    const token = await proxied.signIn("alice", sessionId);
    expect(await direct.accepts(token)).toBe(true);
    expect(await proxied.revoke(token, "self")).toEqual({ status: 200, body: { revoked: 1 } });
    expect(await direct.accepts(token)).toBe(false);
    expect(proxy.requests[0]).toMatchObject({
      method: "POST",
      path: "/api/auth/session",
      headers: { origin: "app://localhost" },
    });
  });

  it.each([
    ["a status", 503, 2, [503, 503, 200]],
    ["a dropped connection", 0, 1, ["dropped", 200]],
  ])(
    "fails the next requests to a path with %s, which never reach the service",
    async (_case, status, count, expected) => {
      const { direct, proxied, proxy } = await behindProxy();
      proxy.fail("/api/auth/session", status, count);
      const sessionIds = expected.map(() => crypto.randomUUID());
      const seen: (number | string)[] = [];
      for (const sessionId of sessionIds) {
        seen.push(
          await announce(proxied, sessionId).then(
            (answer) => answer.status,
            () => "dropped",
          ),
        );
      }
      expect(seen).toEqual(expected);
      const known = await Promise.all(
        sessionIds.map(async (id) => (await direct.status(id)).status),
      );
      expect(known).toEqual(expected.map((answer) => (answer === 200 ? 200 : 404)));
    },
  );

  it("holds a path's answers while it is told to, and other paths' not", async () => {
    const { proxied, proxy } = await behindProxy();
    proxy.delay("/api/auth/status", 400);
    const finished: string[] = [];
    const held = proxied.status(crypto.randomUUID()).then(() => finished.push("held"));
    await announce(proxied, crypto.randomUUID()).then(() => finished.push("other"));
    await held;
    proxy.delay("/api/auth/status", 0);
    await proxied.status(crypto.randomUUID()).then(() => finished.push("no longer held"));
    expect(finished).toEqual(["other", "held", "no longer held"]);
  });

  it("lets a browser's preflight through to a path it fails", async () => {
    const { proxied, proxy } = await behindProxy();
    proxy.fail("/api/auth/revoke", 500);
    const preflight = await fetch(`${proxied.baseUrl}/api/auth/revoke`, {
      method: "OPTIONS",
      headers: { Origin: "app://localhost", "Access-Control-Request-Method": "POST" },
    });
    expect(preflight.status).toBe(204);
    const refused = await proxied.post(
      "/api/auth/revoke",
      { scope: "self" },
      { Origin: "app://localhost" },
    );
    expect(refused.status).toBe(500);
    expect(refused.headers.get("access-control-allow-origin")).toBe("app://localhost");
  });
});
