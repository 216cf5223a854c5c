// Guessing the sign-in passphrase: each sign-in takes five tries, and wrong guesses from one
// address make its next guess wait longer and longer.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { describe, expect, it } from "vitest";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase } from "../../driver/productService.js";
import { rawRequest, sql } from "./support/service";
import { storeKinds } from "./support/stores";

const passphrase = "correct horse battery staple";
const passphraseFile = join(mkdtempSync(join(tmpdir(), "kestul-passphrase-")), "passphrase");
writeFileSync(passphraseFile, `${passphrase}\n`);

const startWith = servicesPerTest();
const serve = async (database: string) => {
  const started = await startWith(database, ["--sign-in-passphrase-file", passphraseFile]);
  const open = async () => {
    const sessionId = crypto.randomUUID();
    await started.client.post("/api/auth/session", { sessionId });
    return sessionId;
  };
  return { ...started, open };
};

// The sign-in page's form with the passphrase given, sent from the loopback address `from`.
function guess(baseUrl: string, sessionId: string, given: string, from: string) {
  return rawRequest(`${baseUrl}/auth/complete`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({
      session_id: sessionId,
      account: "alice",
      passphrase: given,
    }).toString(),
    localAddress: from,
  });
}

describe.each(storeKinds)("the tries of one sign-in on %s", (_kind, makeDatabase) => {
  it("a sign-in takes five wrong passphrases, then is void, and the page and the poll say so", async () => {
    const { client, baseUrl, open } = await serve(await makeDatabase());
    const sessionId = await open();
    // Each from an address of its own, which no earlier wrong guess makes wait.
    for (let tried = 1; tried < 5; tried++) {
      const wrong = await guess(baseUrl, sessionId, `guess ${tried}`, `127.0.1.${tried}`);
      expect(wrong.status).toBe(403);
      expect(wrong.body).toContain(`that passphrase is not right. ${5 - tried} more`);
      expect((await client.status(sessionId)).body).toEqual({ status: "pending" });
    }
    const fifth = await guess(baseUrl, sessionId, "guess 5", "127.0.1.5");
    expect(fifth.status).toBe(403);
    expect(fifth.body).toContain("that was the last try: this sign-in has ended");
    expect(await client.status(sessionId)).toEqual({ status: 200, body: { status: "expired" } });

    const right = await guess(baseUrl, sessionId, passphrase, "127.0.1.6");
    expect(right.status).toBe(410);
    expect(right.body).toContain("this sign-in has expired");
    // Opening it again gives it no new tries.
    await client.post("/api/auth/session", { sessionId });
    expect((await client.status(sessionId)).body).toEqual({ status: "expired" });
  });

  it("a hundred wrong passphrases at once still count as five tries", async () => {
    const { client, baseUrl, open } = await serve(await makeDatabase());
    const sessionId = await open();
    const answers = await Promise.all(
      Array.from({ length: 100 }, (_unused, index) =>
        guess(baseUrl, sessionId, `guess ${index}`, `127.0.2.${index + 1}`),
      ),
    );
    const statuses = answers.map((answer) => answer.status);
    expect(statuses.filter((status) => status === 403)).toHaveLength(5);
    expect(statuses.filter((status) => status === 410)).toHaveLength(95);
    expect((await client.status(sessionId)).body).toEqual({ status: "expired" });
  });

  it("a database made before tries were counted gains what counts them", async () => {
    const database = await makeDatabase();
    await sql(
      database,
      "CREATE TABLE sign_ins (id_digest TEXT PRIMARY KEY, expires_at BIGINT NOT NULL, " +
        "sealed_token TEXT)",
    );
    const { client, baseUrl, open } = await serve(database);
    const sessionId = await open();
    expect((await guess(baseUrl, sessionId, "guess", "127.0.3.1")).status).toBe(403);
    expect((await guess(baseUrl, sessionId, passphrase, "127.0.3.2")).status).toBe(200);
    expect((await client.status(sessionId)).body.status).toBe("complete");
  });
});

describe("wrong passphrases from one address", () => {
  it("make its next guess wait, longer after each, while other addresses go on", async () => {
    const { baseUrl, open } = await serve(sqliteDatabase());
    const from = "127.0.4.1";
    // Three slips are free; the fourth makes the next guess wait a second.
    for (let slip = 0; slip < 4; slip++) {
      expect((await guess(baseUrl, await open(), "guess", from)).status).toBe(403);
    }
    const sessionId = await open();
    // Held before the passphrase is looked at: the right one waits too, and the try is not spent.
    const held = await guess(baseUrl, sessionId, passphrase, from);
    expect(held.status).toBe(429);
    expect(held.headers["retry-after"]).toBe("1");
    expect(held.body).toContain("too many wrong passphrases from your address. wait 1 s");
    expect((await guess(baseUrl, sessionId, passphrase, "127.0.4.2")).status).toBe(200);

    await sleep(1_100);
    expect((await guess(baseUrl, await open(), "guess", from)).status).toBe(403);
    const longer = await guess(baseUrl, await open(), "guess", from);
    expect(longer.status).toBe(429);
    expect(longer.headers["retry-after"]).toBe("2");
  });
});
