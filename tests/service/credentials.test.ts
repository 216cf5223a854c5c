// Account tokens are taken only as they were handed out: a header that holds the token in
// another spelling is no credential.
import { describe, expect, it } from "vitest";
import { hostOf, rawExchange } from "./support/rawSocket";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase } from "../../driver/productService.js";

const serve = servicesPerTest();

const percentEncodedWhole = (token: string) =>
  [...token].map((c) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")}`).join("");

describe.each([
  ["percent-encoded whole", percentEncodedWhole],
  ["followed by %00 and more", (token: string) => `${token}%00garbage`],
  [
    "with its last character percent-encoded",
    (token: string) => `${token.slice(0, -1)}%${token.charCodeAt(token.length - 1).toString(16)}`,
  ],
])("a token %s", (_case, respell) => {
  it("is refused by the proxy in either header", async () => {
    const { client } = await serve(sqliteDatabase());
    const token = await client.signIn();
    const headers: Record<string, string>[] = [
      { Authorization: `Bearer ${respell(token)}` },
      { "x-api-key": respell(token) },
    ];
    for (const header of headers) {
      const response = await client.post("/api/agent/v1/messages", {}, header);
      expect(response.status).toBe(401);
    }
  });

  it("revokes nothing", async () => {
    const { client } = await serve(sqliteDatabase());
    const token = await client.signIn();
    expect((await client.revoke(respell(token), "self")).status).toBe(401);
    expect(await client.accepts(token)).toBe(true);
  });
});

it("a credential header holding a NUL byte is refused", async () => {
  const { client, baseUrl } = await serve(sqliteDatabase());
  const token = await client.signIn();
  const answer = await rawExchange(
    baseUrl,
    `POST /api/auth/revoke HTTP/1.1\r\nHost: ${hostOf(baseUrl)}\r\nx-api-key: ${token}\0garbage\r\n` +
      `Content-Type: application/json\r\nContent-Length: 16\r\nConnection: close\r\n\r\n{"scope":"self"}`,
  );
  expect(answer.status).toBe(400);
  expect(await client.accepts(token)).toBe(true);
});
