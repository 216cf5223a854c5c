// The requests the desktop program makes, and the browser's sign-in pages.
import { badRequest, json, jsonObject } from "./http.mjs";
import { problemPage, signedInPage, signInPage } from "./sign-in-page.mjs";

const MAX_SESSION_ID_LENGTH = 200;

export function authRoutes(accounts) {
  return {
    "/api/auth/session": {
      POST({ body }) {
        const sessionId = jsonObject(body)?.sessionId;
        if (!validSessionId(sessionId)) return badRequest("sessionId must be a non-empty text");
        accounts.openSignIn(sessionId);
        return json(200, { sessionId, status: "pending" });
      },
    },

    "/api/auth/status": {
      GET({ url }) {
        const signIn = accounts.signIn(url.searchParams.get("session_id") ?? "");
        return signIn ? json(200, signIn) : json(404, { status: "unknown" });
      },
    },

    "/auth": {
      GET({ url }) {
        const sessionId = url.searchParams.get("session_id");
        if (!validSessionId(sessionId)) return { status: 400, html: problemPage("this sign-in link has no session id.") };
        return { status: 200, html: signInPage(sessionId) };
      },
    },

    "/auth/complete": {
      POST({ body }) {
        const sessionId = new URLSearchParams(body).get("session_id");
        if (!validSessionId(sessionId)) return { status: 400, html: problemPage("this sign-in has no session id.") };
        if (accounts.completeSignIn(sessionId) === null) {
          return { status: 410, html: problemPage("this sign-in has expired. start again from kestul.") };
        }
        return { status: 200, html: signedInPage() };
      },
    },

    "/api/auth/revoke": {
      POST({ headers, body }) {
        const scope = jsonObject(body)?.scope;
        if (scope !== "self" && scope !== "all-other") return badRequest('scope must be "self" or "all-other"');
        const revoked = accounts.revoke(headers["x-api-key"] ?? "", scope);
        return revoked === null ? json(401, { error: "unknown or revoked api key" }) : json(200, { revoked });
      },
    },

    // Nothing newer is ever published here.
    "/api/releases/latest": {
      GET: () => ({ status: 204 }),
    },
  };
}

function validSessionId(sessionId) {
  return typeof sessionId === "string" && sessionId !== "" && sessionId.length <= MAX_SESSION_ID_LENGTH;
}
