// Stand-in for the product web service, for tests and local runs. Listens on
// the loopback interface only.
//   node server.mjs [--port N] [--allow-origin ORIGIN]...
import { createServer } from "node:http";
import { DEFAULT_ORIGINS } from "./service/cors.mjs";
import { Service } from "./service/service.mjs";

const HOST = "127.0.0.1";
const DEFAULT_PORT = 8787;

const options = parseArguments(process.argv.slice(2));
const service = new Service([...DEFAULT_ORIGINS, ...options.allowedOrigins]);
const server = createServer((request, response) => {
  service.handle(request, response).catch((error) => {
    process.stderr.write(`request failed: ${error.stack ?? error}\n`);
    if (!response.headersSent) response.writeHead(500);
    response.end();
  });
});

server.listen(options.port, HOST, () => {
  process.stdout.write(`listening http://${HOST}:${server.address().port}\n`);
});
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => server.close(() => process.exit(0)));

function parseArguments(args) {
  const parsed = { port: DEFAULT_PORT, allowedOrigins: [] };
  for (let index = 0; index < args.length; index += 2) {
    const [name, value] = [args[index], args[index + 1]];
    if (name === "--port" && /^\d+$/.test(value ?? "") && Number(value) <= 65535) parsed.port = Number(value);
    else if (name === "--allow-origin" && value) parsed.allowedOrigins.push(value);
    else usage(`unexpected argument: ${name}${value === undefined ? "" : ` ${value}`}`);
  }
  return parsed;
}

function usage(problem) {
  process.stderr.write(`${problem}\nusage: node server.mjs [--port N] [--allow-origin ORIGIN]...\n`);
  process.exit(2);
}
