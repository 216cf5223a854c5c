// Several instances of the service behind one load balancer share one PostgreSQL database.
import { describe, expect, it } from "vitest";
import { servicesPerTest } from "./support/perTest";
import { postgresDatabase } from "./support/stores";

const serve = servicesPerTest();

async function twoInstances() {
  const database = await postgresDatabase();
  // Started together, as a deployment starts them: both create the tables if missing.
  const [a, b] = await Promise.all([serve(database), serve(database)]);
  return { a: a.client, b: b.client };
}

describe("two instances on one PostgreSQL database", () => {
  it("a sign-in opened at one completes at the other and is collected at the first", async () => {
    const { a, b } = await twoInstances();
    const sessionId = crypto.randomUUID();
    expect((await a.post("/api/auth/session", { sessionId })).status).toBe(200);
    expect((await b.status(sessionId)).body).toEqual({ status: "pending" });
    expect((await b.completeForm({ session_id: sessionId, account: "alice" })).status).toBe(200);
    const { body } = await a.status(sessionId);
    expect(body).toEqual({ status: "complete", token: expect.any(String) });
    expect(await b.accepts(body.token)).toBe(true);
  });

  it("a token made by one is accepted and revoked by the other", async () => {
    const { a, b } = await twoInstances();
    const token = await a.signIn("alice");
    const other = await b.signIn("alice");
    expect(await b.accepts(token)).toBe(true);
    expect(await b.revoke(token, "all-other")).toEqual({ status: 200, body: { revoked: 1 } });
    expect(await a.accepts(other)).toBe(false);
    expect(await b.revoke(token, "self")).toEqual({ status: 200, body: { revoked: 1 } });
    expect(await a.accepts(token)).toBe(false);
  });

  it("all-other revocations racing at both instances answer 200 once and 401 to the rest", async () => {
    const { a, b } = await twoInstances();
    for (const account of ["alice", "bob", "carol"]) {
      const devices = [a, b, a, b, a, b];
      const tokens = await Promise.all(devices.map((client) => client.signIn(account)));
      const answers = await Promise.all(
        tokens.map((token, index) => devices[index]!.revoke(token, "all-other")),
      );
      expect(answers.map((answer) => answer.status).sort()).toEqual([200, 401, 401, 401, 401, 401]);
      const winner = answers.findIndex((answer) => answer.status === 200);
      expect(answers[winner]!.body).toEqual({ revoked: 5 });
      expect(await Promise.all(tokens.map((token) => b.accepts(token)))).toEqual(
        tokens.map((_token, index) => index === winner),
      );
    }
  });

  it("completions racing at both instances bind one token only", async () => {
    const { a, b } = await twoInstances();
    const sessionId = crypto.randomUUID();
    await a.post("/api/auth/session", { sessionId });
    const statuses = (
      await Promise.all(
        [a, b, a, b].map((client) =>
          client.completeForm({ session_id: sessionId, account: "alice" }),
        ),
      )
    ).map((response) => response.status);
    expect(statuses.sort()).toEqual([200, 409, 409, 409]);
  });
});
