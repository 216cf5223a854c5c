// Browser sign-in, token storage and revocation, on each kind of store.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { describe, expect, it } from "vitest";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase } from "../../driver/productService.js";
import { psql } from "../../driver/postgres.js";
import { rawRequest, sql } from "./support/service";
import { postgresDatabase, storeKinds } from "./support/stores";

const serve = servicesPerTest();

describe.each(storeKinds)("sign-in on %s", (_kind, makeDatabase) => {
  it("stays pending until the browser page signs in, then answers complete with the token", async () => {
    const { client, baseUrl } = await serve(await makeDatabase());
    const sessionId = crypto.randomUUID();
    const opened = await client.post("/api/auth/session", { sessionId });
    expect(opened.status).toBe(200);
    expect(await client.status(sessionId)).toEqual({ status: 200, body: { status: "pending" } });

    const page = await fetch(`${baseUrl}/auth?redirect=desktop&session_id=${sessionId}`);
    expect(page.status).toBe(200);
    const html = await page.text();
    expect(html).toMatch(/<form method="post" action="\/auth\/complete">/);
    expect(html).toContain(`name="session_id" value="${sessionId}"`);
    expect(html).toMatch(/<input id="account" name="account"/);
    expect(html).toMatch(/<button type="submit">sign in<\/button>/);
    expect(page.headers.get("referrer-policy")).toBe("no-referrer");

    const done = await client.completeForm({ session_id: sessionId, account: "alice" });
    expect(done.status).toBe(200);
    expect(await done.text()).toContain("you can return to kestul now");
    const { status, body } = await client.status(sessionId);
    expect(status).toBe(200);
    expect(body).toEqual({
      status: "complete",
      token: expect.stringMatching(/^[A-Za-z0-9_-]{43}$/),
    });
    expect((await client.status(sessionId)).body).toEqual(body);
    expect(await client.accepts(body.token)).toBe(true);
  });

  it("opening the same sign-in twice changes nothing, and a completed one cannot complete again", async () => {
    const { client } = await serve(await makeDatabase());
    const sessionId = crypto.randomUUID();
    const token = await client.signIn("alice", sessionId);
    expect((await client.post("/api/auth/session", { sessionId })).status).toBe(200);
    expect((await client.status(sessionId)).body).toEqual({ status: "complete", token });
    const again = await client.completeForm({ session_id: sessionId, account: "mallory" });
    expect(again.status).toBe(409);
    expect((await client.status(sessionId)).body.token).toBe(token);
  });

  it("a sign-in that outlives its lifetime answers expired and can no longer complete", async () => {
    const { client } = await serve(await makeDatabase(), ["--sign-in-lifetime", "1"]);
    const sessionId = crypto.randomUUID();
    await client.post("/api/auth/session", { sessionId });
    let answer = await client.status(sessionId);
    while (answer.body.status === "pending") {
      await sleep(50);
      answer = await client.status(sessionId);
    }
    expect(answer).toEqual({ status: 200, body: { status: "expired" } });
    const late = await client.completeForm({ session_id: sessionId, account: "alice" });
    expect(late.status).toBe(410);
    expect(await late.text()).toContain("this sign-in has expired");
  });

  it("revokes this device's token, and every other token of the same account only", async () => {
    const { client } = await serve(await makeDatabase());
    const mine = await client.signIn("alice");
    const others = [await client.signIn("alice"), await client.signIn("alice")];
    const someoneElse = await client.signIn("bob");

    expect(await client.revoke(mine, "all-other")).toEqual({ status: 200, body: { revoked: 2 } });
    for (const token of others) expect(await client.accepts(token)).toBe(false);
    expect(await client.accepts(mine)).toBe(true);
    expect(await client.accepts(someoneElse)).toBe(true);
    expect(await client.revoke(mine, "all-other")).toEqual({ status: 200, body: { revoked: 0 } });

    expect(await client.revoke(mine, "self")).toEqual({ status: 200, body: { revoked: 1 } });
    expect(await client.accepts(mine)).toBe(false);
    expect((await client.revoke(mine, "self")).status).toBe(401);
  });

  it("concurrent all-other revocations of one account answer 200 once and 401 to the rest", async () => {
    const { client } = await serve(await makeDatabase());
    for (const account of ["alice", "bob", "carol"]) {
      const tokens = await Promise.all(Array.from({ length: 6 }, () => client.signIn(account)));
      const answers = await Promise.all(tokens.map((token) => client.revoke(token, "all-other")));
      expect(answers.map((answer) => answer.status).sort()).toEqual([200, 401, 401, 401, 401, 401]);
      const winner = answers.findIndex((answer) => answer.status === 200);
      expect(answers[winner]!.body).toEqual({ revoked: 5 });
      const live = await Promise.all(tokens.map((token) => client.accepts(token)));
      expect(live).toEqual(tokens.map((_token, index) => index === winner));
    }
  });

  it("refuses a sign-in with 503 while 10,000 are pending; expired and completed ones do not count", async () => {
    const database = await makeDatabase();
    const { client } = await serve(database);
    await client.signIn("alice");
    const rows = (count: number, prefix: string, expiresAt: number) =>
      sql(
        database,
        `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}) ` +
          `INSERT INTO sign_ins (id_digest, expires_at) SELECT '${prefix}' || i, ${expiresAt} FROM n`,
      );
    await rows(9_999, "pending-", Date.now() + 3_600_000);
    await rows(100, "expired-", 1);

    const last = crypto.randomUUID();
    expect((await client.post("/api/auth/session", { sessionId: last })).status).toBe(200);
    const refused = await client.post("/api/auth/session", { sessionId: crypto.randomUUID() });
    expect(refused.status).toBe(503);
    expect(await refused.json()).toEqual({
      error: "too many sign-ins are under way; try again in a few minutes",
    });
    // One already open is still answered, and still completes.
    expect((await client.post("/api/auth/session", { sessionId: last })).status).toBe(200);
    expect(await client.signIn("bob", last)).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(
      (await client.post("/api/auth/session", { sessionId: crypto.randomUUID() })).status,
    ).toBe(200);
  });

  it("gives each address a share of 100 pending sign-ins; others, and retries, still open", async () => {
    const { baseUrl, client } = await serve(await makeDatabase());
    const open = (sessionId: string, localAddress: string) =>
      rawRequest(`${baseUrl}/api/auth/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ sessionId }),
        localAddress,
      });
    const opened = Array.from({ length: 100 }, () => crypto.randomUUID());
    for (const sessionId of opened) expect((await open(sessionId, "127.0.0.2")).status).toBe(200);

    const refused = await open(crypto.randomUUID(), "127.0.0.2");
    expect(refused.status).toBe(429);
    expect(Number(refused.headers["retry-after"])).toBeGreaterThan(0);
    expect(Number(refused.headers["retry-after"])).toBeLessThanOrEqual(600);
    expect(JSON.parse(refused.body)).toEqual({
      error: "this address has as many sign-ins under way as it may; try again later",
    });
    // A browser that asks again for a sign-in it opened is answered as before.
    expect((await open(opened[0]!, "127.0.0.2")).status).toBe(200);
    expect((await open(crypto.randomUUID(), "127.0.0.3")).status).toBe(200);

    // A completed sign-in is no longer pending, and leaves its place to another.
    expect((await client.completeForm({ session_id: opened[1]!, account: "alice" })).status).toBe(
      200,
    );
    expect((await open(crypto.randomUUID(), "127.0.0.2")).status).toBe(200);
    expect((await open(crypto.randomUUID(), "127.0.0.2")).status).toBe(429);
  });

  it("takes the share of each address from its setting", async () => {
    const { baseUrl } = await serve(await makeDatabase(), ["--sign-ins-per-address", "2"]);
    const statuses = [];
    for (let opened = 0; opened < 3; opened++) {
      const answer = await rawRequest(`${baseUrl}/api/auth/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ sessionId: crypto.randomUUID() }),
      });
      statuses.push(answer.status);
    }
    expect(statuses).toEqual([200, 200, 429]);
  });

  it("forgets an expired sign-in on a timer, without another one opening", async () => {
    const { client } = await serve(await makeDatabase(), ["--sign-in-lifetime", "1"]);
    const sessionId = crypto.randomUUID();
    await client.post("/api/auth/session", { sessionId });
    const seen = new Set<string>();
    for (const deadline = Date.now() + 8_000; Date.now() < deadline && !seen.has("unknown"); ) {
      seen.add((await client.status(sessionId)).body.status);
      await sleep(100);
    }
    // A slow start may miss "pending"; "expired" comes first either way.
    expect([...seen].slice(-2)).toEqual(["expired", "unknown"]);
  });

  it("a token survives the service being killed", async () => {
    const database = await makeDatabase();
    const first = await serve(database);
    const token = await first.client.signIn("alice");
    await first.service.stop("SIGKILL");
    const second = await serve(database);
    expect(await second.client.accepts(token)).toBe(true);
    expect(await second.client.revoke(token, "self")).toEqual({
      status: 200,
      body: { revoked: 1 },
    });
  });
});

describe("what the stores keep", () => {
  it("a SQLite file holds neither the token nor the sign-in id", async () => {
    const database = sqliteDatabase();
    const { client, service } = await serve(database);
    const sessionId = crypto.randomUUID();
    const token = await client.signIn("alice", sessionId);
    await service.stop("SIGKILL");
    const files = readdirSync(dirname(database)).map((name) =>
      readFileSync(join(dirname(database), name)),
    );
    expect(files.length).toBeGreaterThan(0);
    expect(files.some((content) => content.includes("alice"))).toBe(true);
    for (const content of files) {
      expect(content.includes(token)).toBe(false);
      expect(content.includes(sessionId)).toBe(false);
    }
  });

  it("a SQLite file and its -wal and -shm are readable by the service's user alone", async () => {
    const database = sqliteDatabase();
    const { client } = await serve(database);
    await client.signIn("alice");
    const dir = dirname(database);
    const names = readdirSync(dir).sort();
    expect(names).toEqual(["service.db", "service.db-shm", "service.db-wal"]);
    for (const name of names) {
      expect((statSync(join(dir, name)).mode & 0o777).toString(8), name).toBe("600");
    }
  });

  it("PostgreSQL holds neither the token nor the sign-in id", async () => {
    const database = await postgresDatabase();
    const { client } = await serve(database);
    const sessionId = crypto.randomUUID();
    const token = await client.signIn("alice", sessionId);
    const dump = await psql(database, "SELECT * FROM accounts, tokens, sign_ins");
    expect(dump).toContain("alice");
    expect(dump).not.toContain(token);
    expect(dump).not.toContain(sessionId);
  });
});

describe("refused sign-in requests", () => {
  it.each([
    ["a body that is not JSON", "{sessionId:"],
    ["a JSON array", "[]"],
    ["no sessionId", "{}"],
    ["a sessionId that is not text", '{"sessionId": 42}'],
    ["a short sessionId", '{"sessionId": "abc"}'],
    ["a sessionId with other characters", `{"sessionId": "${"<".repeat(40)}"}`],
  ])("opening a sign-in with %s answers 400", async (_case, body) => {
    const { client } = await serve(sqliteDatabase());
    const response = await client.post("/api/auth/session", body);
    expect(response.status).toBe(400);
    expect(await response.json()).toEqual({ error: expect.any(String) });
  });

  it.each([
    ["an empty account", { account: "" }, 400],
    ["an account with a space", { account: "al ice" }, 400],
    ["a 65-character account", { account: "a".repeat(65) }, 400],
    ["a sign-in nobody opened", { session_id: crypto.randomUUID() }, 410],
    ["no session id", { session_id: "" }, 400],
  ])("completing with %s answers %i", async (_case, fields, status) => {
    const { client } = await serve(sqliteDatabase());
    const sessionId = crypto.randomUUID();
    await client.post("/api/auth/session", { sessionId });
    const response = await client.completeForm({
      session_id: sessionId,
      account: "alice",
      ...fields,
    });
    expect(response.status).toBe(status);
    expect((await client.status(sessionId)).body).toEqual({ status: "pending" });
  });

  it("answers 404 unknown for a sign-in nobody opened and 400 without an id", async () => {
    const { client, baseUrl } = await serve(sqliteDatabase());
    expect(await client.status(crypto.randomUUID())).toEqual({
      status: 404,
      body: { status: "unknown" },
    });
    expect((await fetch(`${baseUrl}/api/auth/status`)).status).toBe(400);
  });

  it.each([
    ["no key", {}, { scope: "self" }, 401],
    ["an unknown key", { "x-api-key": "not-a-token" }, { scope: "all-other" }, 401],
    ["another scope", null, { scope: "everything" }, 400],
    ["no scope", null, {}, 400],
  ])("revoking with %s answers %i", async (_case, headers, body, status) => {
    const { client } = await serve(sqliteDatabase());
    const token = await client.signIn();
    const response = await client.post("/api/auth/revoke", body, headers ?? { "x-api-key": token });
    expect(response.status).toBe(status);
    expect(await client.accepts(token)).toBe(true);
  });

  it("escapes the session id it puts into the page", async () => {
    const { baseUrl } = await serve(sqliteDatabase());
    const response = await fetch(
      `${baseUrl}/auth?redirect=desktop&session_id=${encodeURIComponent('"><script>x</script>')}`,
    );
    expect(response.status).toBe(400);
    expect(await response.text()).not.toContain("<script>");
  });
});
