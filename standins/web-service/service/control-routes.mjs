// Controls for tests, under /__control/: drive sign-ins, inject failures, read the state.
import { DEFAULT_ACCOUNT } from "./accounts.mjs";
import { badRequest, json, jsonObject } from "./http.mjs";

const MAX_ISSUED_TOKENS = 1000;

export function controlRoutes(service) {
  const { accounts, faults, requestLog } = service;
  const withObject = (handle) => ({ body }) => {
    const object = jsonObject(body);
    return object ? handle(object) : badRequest("the body must be a JSON object");
  };

  return {
    "/__control/complete": {
      POST: withObject(({ sessionId, token, account }) => {
        if (typeof sessionId !== "string" || sessionId === "") return badRequest("sessionId must be a non-empty text");
        if (token !== undefined && (typeof token !== "string" || token === "")) return badRequest("token must be a non-empty text");
        const bound = accounts.completeSignIn(sessionId, { token, account: accountOf(account) });
        return bound === null ? json(409, { error: "this sign-in has expired" }) : json(200, { token: bound });
      }),
    },

    "/__control/expire": {
      POST: withObject(({ sessionId }) => {
        if (typeof sessionId !== "string" || sessionId === "") return badRequest("sessionId must be a non-empty text");
        accounts.expireSignIn(sessionId);
        return json(200, { status: "expired" });
      }),
    },

    "/__control/fail": {
      POST: withObject(({ path, status, count = 1 }) => {
        if (typeof path !== "string" || !path.startsWith("/")) return badRequest("path must start with /");
        if (!Number.isInteger(status) || (status !== 0 && (status < 200 || status > 599))) return badRequest("status must be 0 or an HTTP status");
        if (!Number.isInteger(count) || count < 1) return badRequest("count must be a positive integer");
        faults.fail(path, status, count);
        return json(200, faults.snapshot());
      }),
    },

    "/__control/delay": {
      POST: withObject(({ path, ms }) => {
        if (typeof path !== "string" || !path.startsWith("/")) return badRequest("path must start with /");
        if (!Number.isInteger(ms) || ms < 0) return badRequest("ms must be a non-negative integer");
        faults.delay(path, ms);
        return json(200, faults.snapshot());
      }),
    },

    "/__control/issue-tokens": {
      POST: withObject(({ count, account }) => {
        if (!Number.isInteger(count) || count < 1 || count > MAX_ISSUED_TOKENS) return badRequest(`count must be 1 to ${MAX_ISSUED_TOKENS}`);
        const tokens = Array.from({ length: count }, () => accounts.issueToken(accountOf(account)));
        return json(200, { tokens });
      }),
    },

    "/__control/state": {
      GET: () => json(200, { ...accounts.snapshot(), ...faults.snapshot(), requests: requestLog.entries() }),
    },

    "/__control/reset": {
      POST() {
        service.reset();
        return json(200, {});
      },
    },
  };
}

function accountOf(account) {
  return typeof account === "string" && account !== "" ? account : DEFAULT_ACCOUNT;
}
