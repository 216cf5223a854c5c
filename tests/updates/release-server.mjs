// A release endpoint for tests, on loopback: serves the releases in one folder as the product
// service would, and nothing else.
//   node release-server.mjs --root DIR [--port N]      prints "listening http://127.0.0.1:PORT"
// GET /api/releases/latest?…  appends the request's path and query as a line to DIR/requests.log;
//                             answers DIR/latest.json with 200 (or with the status written in
//                             DIR/latest.status), and 204 when there is no latest.json
// GET /redirect?to=URL        302 to URL
// GET /NAME                   the file DIR/NAME, or 404
import { appendFileSync, existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { basename, join } from "node:path";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: { root: { type: "string" }, port: { type: "string", default: "0" } },
});
const root = values.root;
if (!root) {
  console.error("release-server: --root is required");
  process.exit(2);
}

function answer(response, status, body, type) {
  response.writeHead(status, body === undefined ? {} : { "Content-Type": type });
  response.end(body);
}

const server = createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  if (request.method !== "GET") {
    answer(response, 405);
  } else if (url.pathname === "/api/releases/latest") {
    appendFileSync(join(root, "requests.log"), `${request.url}\n`);
    const manifest = join(root, "latest.json");
    const statusFile = join(root, "latest.status");
    const status = existsSync(statusFile) ? Number(readFileSync(statusFile, "utf8")) : 200;
    if (existsSync(manifest)) {
      answer(response, status, readFileSync(manifest), "application/json");
    } else {
      answer(response, existsSync(statusFile) ? status : 204);
    }
  } else if (url.pathname === "/redirect") {
    response.writeHead(302, { Location: url.searchParams.get("to") ?? "/" });
    response.end();
  } else {
    const file = join(root, basename(url.pathname));
    if (url.pathname === `/${basename(url.pathname)}` && existsSync(file)) {
      answer(response, 200, readFileSync(file), "application/octet-stream");
    } else {
      answer(response, 404);
    }
  }
});
server.listen(Number(values.port), "127.0.0.1", () => {
  console.log(`listening http://127.0.0.1:${server.address().port}`);
});
