// How the service is configured: flags, the configuration file, secrets in files, TLS.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { request as httpsRequest } from "node:https";
import { networkInterfaces, tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import { ServerProcess } from "../../driver/serverProcess.js";
import { serviceExecutable, sqliteDatabase } from "../../driver/productService.js";
import { selfSignedCertificate } from "./support/service";
import { servicesPerTest } from "./support/perTest";
import { connectTo } from "./support/rawSocket";

const run = promisify(execFile);
const scratch = mkdtempSync(join(tmpdir(), "kestul-config-"));
const file = (name: string, content: string) => {
  const path = join(scratch, name);
  writeFileSync(path, content);
  return path;
};

const startWith = servicesPerTest();
const serve = (args: string[]) => startWith(sqliteDatabase(), args);

describe("refused configurations", () => {
  it.each([
    [["--port", "not-a-number"], "--port must be a number from 0 to 65535"],
    [["--port", "70000"], "--port must be a number"],
    [["--threads", "0"], "--threads must be a number from 1"],
    [["--database-connections", "0"], "--database-connections must be a number from 1"],
    [["--requests-per-account", "none"], "--requests-per-account must be a number from 1"],
    [["--sign-ins-per-address", "0"], "--sign-ins-per-address must be a number from 1"],
    [["--config", file("names.json", '{"server-name": [7]}')], "server-name must list texts"],
    [["--verbose"], "unknown or incomplete option --verbose"],
    [["--database"], "unknown or incomplete option --database"],
    [["stray"], "unexpected argument stray"],
    [["--tls-cert", "/nonexistent.pem"], "tls-cert and tls-key go together"],
    [["--upstream-url", "ftp://example.invalid"], "upstream-url must be an http or https URL"],
    [["--upstream-key-file", "/nonexistent/key"], "cannot read /nonexistent/key"],
    [["--listen", "0.0.0.0"], "listening on 0.0.0.0 needs sign-in-passphrase-file"],
    [["--config", "/nonexistent.json"], "cannot read the configuration file /nonexistent.json"],
    [["--config", file("broken.json", "{")], "is not valid JSON"],
    [["--config", file("unknown.json", '{"colour": "blue"}')], "unknown setting colour"],
    [["--config", file("help.json", '{"help": true}')], "unknown setting help"],
    [["--config", file("wrong-type.json", '{"port": [1]}')], "port must be a text or a number"],
  ])("%j ends with status 2 and says why", async (args, why) => {
    const service = new ServerProcess(serviceExecutable, ["--database", sqliteDatabase(), ...args]);
    expect(await service.exited).toEqual({ code: 2, signal: null });
    expect(service.stderr.lines.join("\n")).toContain(why);
  });

  it("--help prints the usage and ends with status 0", async () => {
    const { stdout } = await run(serviceExecutable, ["--help"]);
    expect(stdout).toMatch(/^usage: kestul-service /);
    expect(stdout).toContain("--upstream-key-file FILE");
  });
});

describe("the configuration file", () => {
  it("sets what flags would, and flags given too win", async () => {
    const config = file(
      "service.json",
      JSON.stringify({
        port: 1,
        "allow-origin": ["https://a.example"],
        "rate-burst": 2,
        "rate-limit": 0.01,
      }),
    );
    const { baseUrl } = await serve(["--config", config, "--allow-origin", "https://b.example"]);
    const preflight = (origin: string) =>
      fetch(`${baseUrl}/api/auth/session`, {
        method: "OPTIONS",
        headers: { Origin: origin, "Access-Control-Request-Method": "POST" },
      }).then((response) => response.status);
    expect(baseUrl).not.toMatch(/:1$/);
    expect(await preflight("https://a.example")).toBe(204);
    expect(await preflight("https://b.example")).toBe(204);
    // The file's burst of two is spent.
    expect(await preflight("https://a.example")).toBe(429);
  });
});

describe("the sign-in passphrase", () => {
  it("the page asks for it, and only the right one signs in", async () => {
    const passphrase = file("passphrase", "  correct horse battery staple\n");
    const { baseUrl, client } = await serve(["--sign-in-passphrase-file", passphrase]);
    const sessionId = crypto.randomUUID();
    await client.post("/api/auth/session", { sessionId });
    expect(
      await (await fetch(`${baseUrl}/auth?redirect=desktop&session_id=${sessionId}`)).text(),
    ).toMatch(/<input id="passphrase" name="passphrase" type="password"/);
    for (const wrong of ["", "correct horse", "correct horse battery staple!"]) {
      expect(
        (await client.completeForm({ session_id: sessionId, account: "alice", passphrase: wrong }))
          .status,
      ).toBe(403);
    }
    expect((await client.status(sessionId)).body).toEqual({ status: "pending" });
    expect(
      (
        await client.completeForm({
          session_id: sessionId,
          account: "alice",
          passphrase: "correct horse battery staple",
        })
      ).status,
    ).toBe(200);
    expect((await client.status(sessionId)).body.status).toBe("complete");
  });

  it("a passphrase file with nothing in it is refused", async () => {
    const service = new ServerProcess(serviceExecutable, [
      "--database",
      sqliteDatabase(),
      "--sign-in-passphrase-file",
      file("blank", "\n"),
    ]);
    expect(await service.exited).toEqual({ code: 2, signal: null });
    expect(service.stderr.lines.join("\n")).toContain("holds no passphrase");
  });
});

describe("the address it listens on", () => {
  it("is 127.0.0.1 alone unless told: every other address of this machine refuses", async () => {
    const { baseUrl } = await serve([]);
    const { port } = new URL(baseUrl);
    const external = Object.values(networkInterfaces())
      .flat()
      .flatMap((address) =>
        address && !address.internal && address.family === "IPv4" ? [address.address] : [],
      );
    (await connectTo(baseUrl)).destroy();
    for (const host of ["127.0.0.2", ...external]) {
      await expect(connectTo(`http://${host}:${port}`), host).rejects.toMatchObject({
        code: "ECONNREFUSED",
      });
    }
  });
});

describe("logging", () => {
  it("logs each request's method, path and status, and never a token or sign-in id", async () => {
    const { client, service } = await serve([]);
    const sessionId = crypto.randomUUID();
    const token = await client.signIn("alice", sessionId);
    await client.revoke(token, "all-other");
    await client.accepts(token);
    await service.stderr.waitFor((line) => line === "POST /api/agent/v1/messages 503");
    for (const line of [
      "POST /api/auth/session 200",
      "POST /auth/complete 200",
      "GET /api/auth/status 200",
      "POST /api/auth/revoke 200",
    ]) {
      expect(service.stderr.lines).toContain(line);
    }
    const everything = [...service.stdout.lines, ...service.stderr.lines].join("\n");
    expect(everything).not.toContain(token);
    expect(everything).not.toContain(sessionId);
  });
});

describe("TLS", () => {
  it("serves HTTPS with the configured certificate", async () => {
    const { key, cert } = await selfSignedCertificate(scratch);
    const { baseUrl } = await serve(["--tls-cert", cert, "--tls-key", key]);
    expect(baseUrl).toMatch(/^https:\/\/127\.0\.0\.1:\d+$/);
    const status = await new Promise<number>((resolveStatus, reject) => {
      httpsRequest(
        `${baseUrl}/api/releases/latest?target=linux&arch=x86_64&current_version=0.0.3`,
        { ca: readFileSync(cert) },
        (response) => {
          response.resume();
          resolveStatus(response.statusCode!);
        },
      )
        .on("error", reject)
        .end();
    });
    expect(status).toBe(204);
  });
});
