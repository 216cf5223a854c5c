// Reading requests and writing the answers the routes describe.
// An answer is { status, json } | { status, html } | { status } | { drop: true }.

const MAX_BODY_BYTES = 64 * 1024;

export class BodyTooLarge extends Error {}

export async function readBody(request) {
  const chunks = [];
  let size = 0;
  for await (const chunk of request) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new BodyTooLarge();
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString("utf8");
}

// The body as a JSON object, or null when it is anything else.
export function jsonObject(body) {
  try {
    const value = JSON.parse(body);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

export function writeAnswer(response, answer) {
  if (answer.drop) {
    response.socket?.destroy();
    return;
  }
  if ("json" in answer) {
    response.writeHead(answer.status, { "Content-Type": "application/json; charset=utf-8" });
    response.end(JSON.stringify(answer.json));
  } else if ("html" in answer) {
    response.writeHead(answer.status, { "Content-Type": "text/html; charset=utf-8" });
    response.end(answer.html);
  } else {
    response.writeHead(answer.status);
    response.end();
  }
}

export const json = (status, body) => ({ status, json: body });
export const badRequest = (why) => json(400, { error: why });
