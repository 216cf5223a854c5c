// The connections the proxy keeps to the model API carry one account's answer at a time: an
// answer is read up to its final status, and a connection goes back for the next request only
// when its whole exchange is done, so that no account is ever handed another's answer.
import type { ServerResponse } from "node:http";
import { afterEach, describe, expect, it } from "vitest";
import { earlyAnswerPast, earlyUpstream } from "./support/earlyUpstream";
import { scriptedUpstream, upstreamSettings } from "./support/scriptedUpstream";
import { servicesPerTest } from "./support/perTest";
import { sqliteDatabase } from "../../driver/productService.js";

const startWith = servicesPerTest();

let closeUpstream: (() => Promise<void>) | undefined;
afterEach(async () => {
  await closeUpstream?.();
  closeUpstream = undefined;
});

// The service with one event loop, so that every request shares one pool of upstream
// connections, and a token for each of two accounts.
async function proxyTo(upstreamUrl: string) {
  const { client, baseUrl } = await startWith(sqliteDatabase(), [
    ...upstreamSettings(`${upstreamUrl}/model`),
    "--threads",
    "1",
  ]);
  return { baseUrl, alice: await client.signIn("alice"), bob: await client.signIn("bob") };
}

function ask(baseUrl: string, token: string, body: string) {
  return fetch(`${baseUrl}/api/agent/v1/messages`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body,
  });
}

describe("interim answers from the model API", () => {
  it.each<[string, (response: ServerResponse) => void]>([
    ["103 Early Hints", (response) => response.writeEarlyHints({ link: "</a.css>; rel=preload" })],
    ["100 Continue", (response) => response.writeContinue()],
    [
      "100, then 103 twice",
      (response) => {
        response.writeContinue();
        response.writeEarlyHints({ link: "</a.css>; rel=preload" });
        response.writeEarlyHints({ link: "</b.css>; rel=preload" });
      },
    ],
  ])("after %s, each request gets its own final answer", async (_what, interim) => {
    const upstream = await scriptedUpstream((_request, response, body) => {
      interim(response);
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ answering: body }));
    });
    closeUpstream = upstream.close;
    const { baseUrl, alice, bob } = await proxyTo(upstream.url);
    for (const [token, question] of [
      [alice, '"alice asks"'],
      [bob, '"bob asks"'],
      [alice, '"alice asks again"'],
    ] as const) {
      const answer = await ask(baseUrl, token, question);
      expect(answer.status).toBe(200);
      expect(await answer.json()).toEqual({ answering: question });
    }
    expect(upstream.requests.map((request) => request.body)).toEqual([
      '"alice asks"',
      '"bob asks"',
      '"alice asks again"',
    ]);
  });
});

describe("a model API that answers before it has read the whole body", () => {
  it("has its answer passed on, and the next request goes on a connection of its own", async () => {
    const upstream = await earlyUpstream();
    closeUpstream = upstream.close;
    const { baseUrl, alice, bob } = await proxyTo(upstream.url);
    const refused = await ask(baseUrl, alice, `"${"x".repeat(earlyAnswerPast * 16)}"`);
    expect(refused.status).toBe(413);
    expect(await refused.json()).toEqual({ refused: "unread" });
    const next = await ask(baseUrl, bob, '"bob asks"');
    expect(next.status).toBe(200);
    expect(await next.json()).toEqual({ answering: '"bob asks"' });
  });
});
