// Stand-in for the model API upstream (the Messages API), for tests and local runs.
// Listens on the loopback interface only.
//   node server.mjs [--port N] [--base-path /PREFIX] [--api-key-file FILE]
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { ModelApi } from "./api/model-api.mjs";

const HOST = "127.0.0.1";
const DEFAULT_PORT = 8788;

const options = parseArguments(process.argv.slice(2));
const api = new ModelApi(options);
const server = createServer((request, response) => {
  api.handle(request, response).catch((error) => {
    process.stderr.write(`[model-api] request failed: ${error.stack ?? error}\n`);
    if (!response.headersSent) response.writeHead(500);
    response.end();
  });
});

server.listen(options.port, HOST, () => {
  process.stdout.write(`listening http://${HOST}:${server.address().port}\n`);
});
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    server.closeAllConnections();
    server.close(() => process.exit(0));
  });
}

function parseArguments(args) {
  const parsed = { port: DEFAULT_PORT, basePath: "", apiKey: null };
  for (let index = 0; index < args.length; index += 2) {
    const [name, value] = [args[index], args[index + 1]];
    if (name === "--port" && /^\d+$/.test(value ?? "") && Number(value) <= 65535)
      parsed.port = Number(value);
    else if (name === "--base-path" && /^\/\S*[^/]$/.test(value ?? "")) parsed.basePath = value;
    else if (name === "--api-key-file" && value) parsed.apiKey = readFileSync(value, "utf8").trim();
    else usage(`unexpected argument: ${name}${value === undefined ? "" : ` ${value}`}`);
  }
  return parsed;
}

function usage(problem) {
  process.stderr.write(
    `${problem}\nusage: node server.mjs [--port N] [--base-path /PREFIX] [--api-key-file FILE]\n`,
  );
  process.exit(2);
}
