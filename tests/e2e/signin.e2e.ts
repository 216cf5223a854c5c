// Browser sign-in on the real program against the real service: the page reaches the service
// from its own origin, the browser opens, and the token lands in the keychain.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { installRecordingBrowser } from "../../driver/browser.js";
import * as keyring from "../../driver/keyring.js";
import { Kestul } from "../../driver/kestul.js";
import { Service, serviceUrl } from "../../driver/service.js";
import { click, textOf, untilHome } from "../../driver/page.js";
import { signInAtPage } from "../../driver/signInPage.js";
import { until } from "../../driver/until.js";

let service: Service;
let app: Kestul | undefined;

beforeAll(async () => {
  service = await Service.behindFaults();
});
afterAll(() => service.stop());
afterEach(async () => {
  await app?.close();
  app = undefined;
  await keyring.clear("session_token");
});

const welcomeTitle = (app: Kestul): Promise<string> => textOf(app, ".welcome-title");

// Starts a signed-out program with a recording browser and presses "sign in".
async function signInSignedOut(): Promise<{ opened: () => string[] }> {
  const dataHome = mkdtempSync(join(tmpdir(), "kestul-data-"));
  const browser = installRecordingBrowser(dataHome);
  app = await Kestul.launch({ dataHome });
  await until(
    () => welcomeTitle(app!),
    (title) => title === "spotlight assistant — linux",
    "the welcome screen",
  );
  expect(await textOf(app, ".te-row-primary .te-row-label")).toBe("sign in");
  await click(app, ".te-row-primary");
  return browser;
}

describe("browser sign-in", () => {
  it("signs in through the browser and keeps the token only in the keychain", async () => {
    await keyring.clear("session_token");
    const browser = await signInSignedOut();

    const [opened] = await until(
      async () => browser.opened(),
      (urls) => urls.length === 1,
      "the browser",
    );
    const url = new URL(opened!);
    expect(`${url.origin}${url.pathname}`).toBe(`${serviceUrl}/auth`);
    expect(url.searchParams.get("redirect")).toBe("desktop");
    const sessionId = url.searchParams.get("session_id")!;
    expect(sessionId).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    expect(await welcomeTitle(app!)).toBe("waiting — browser");
    expect(await textOf(app!, ".te-row-action .te-row-label")).toBe("cancel");

    // The person signs in on the page the browser opened.
    const signedIn = await signInAtPage(opened!, { account: "alice" });
    expect(signedIn.status).toBe(200);
    const { body } = await service.client.status(sessionId);
    expect(body.status).toBe("complete");
    const token = body.token as string;
    await until(
      () => keyring.lookup("session_token"),
      (t) => t === token,
      "the token",
    );
    await untilHome(app!);
    expect(app!.output.join("\n")).not.toContain(token);

    // The page's requests came from its own origin, through CORS.
    const announce = service.faults.requests.find(
      (r) => r.method === "POST" && r.path === "/api/auth/session",
    );
    expect(announce?.headers.origin).toBe("app://localhost");
  });

  it("returns to the first form at once when the service cannot be reached", async () => {
    service.faults.fail("/api/auth/session", 0);
    const browser = await signInSignedOut();
    await until(
      () => welcomeTitle(app!),
      (title) => title === "spotlight assistant — linux",
      "the first form",
    );
    expect(browser.opened()).toEqual([]);
    // It says so in one line, with the address and what to do.
    expect(await textOf(app!, ".welcome-unanswered")).toBe(
      `${serviceUrl} did not answer: systemctl --user start kestul-service`,
    );
    expect(await textOf(app!, ".te-row-primary .te-row-label")).toBe("sign in");
  });
});
