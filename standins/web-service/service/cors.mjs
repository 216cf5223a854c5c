// Cross-origin access for the app's page, which runs at app://localhost and
// sends JSON POSTs with an x-api-key header (so the browser asks first).

export const DEFAULT_ORIGINS = ["app://localhost", "http://localhost:1420"];

const PREFLIGHT_HEADERS = {
  "Access-Control-Allow-Methods": "GET, POST",
  "Access-Control-Allow-Headers": "Content-Type, x-api-key",
  "Access-Control-Max-Age": "600",
};

// Adds the CORS headers an allowed origin gets. Returns the answer to a
// preflight, or null when the request goes on to its route.
export function applyCors(request, response, allowedOrigins) {
  const origin = request.headers.origin;
  const allowed = origin !== undefined && allowedOrigins.includes(origin);
  response.setHeader("Vary", "Origin");
  if (allowed) response.setHeader("Access-Control-Allow-Origin", origin);
  const preflight = request.method === "OPTIONS" && request.headers["access-control-request-method"] !== undefined;
  if (!preflight) return null;
  if (!allowed) return { status: 403 };
  for (const [name, value] of Object.entries(PREFLIGHT_HEADERS)) response.setHeader(name, value);
  return { status: 204 };
}
