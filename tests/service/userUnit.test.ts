// A user's own service from the installed user unit. systemd's user manager does not run here,
// so the unit is checked by systemd-analyze and then started as the manager would: its own
// command lines, with its specifiers and its credential filled in as systemd fills them, and
// the credentials' folder in its environment.
import { execFile } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ServerProcess } from "../../driver/serverProcess.js";
import { ServiceClient } from "../../driver/productService.js";

const run = promisify(execFile);
const buildDir = resolve(import.meta.dirname, "../../build");
const scratch = mkdtempSync(join(tmpdir(), "kestul-user-unit-"));
const prefix = join(scratch, "prefix");
const home = join(scratch, "home");
const unitFile = join(prefix, "lib/systemd/user/kestul-service.service");

// Where the program looks for its service: the build's setting.
const serviceBaseUrl = /^KESTUL_SERVICE_BASE_URL:STRING=(.*)$/m.exec(
  readFileSync(join(buildDir, "CMakeCache.txt"), "utf8"),
)![1]!;

// The [Service] settings of a unit file, each with its values in order.
function serviceSettings(unit: string): Map<string, string[]> {
  const settings = new Map<string, string[]>();
  let section = "";
  for (const line of unit.split("\n")) {
    const heading = /^\[(.+)\]$/.exec(line);
    if (heading) section = heading[1]!;
    const setting = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (section === "Service" && setting) {
      settings.set(setting[1]!, [...(settings.get(setting[1]!) ?? []), setting[2]!]);
    }
  }
  return settings;
}

// A value with the specifiers filled as the user's manager fills them for this home.
function filled(value: string, credentials: string): string {
  const specifiers: Record<string, string> = { h: home, E: join(home, ".config"), "%": "%" };
  return value
    .replace(/%(.)/g, (_, name: string) => {
      if (!(name in specifiers)) throw new Error(`the unit uses the specifier %${name}`);
      return specifiers[name]!;
    })
    .replaceAll("${CREDENTIALS_DIRECTORY}", credentials);
}

describe("the user unit", () => {
  let settings: Map<string, string[]>;
  beforeAll(async () => {
    await run("cmake", ["--install", buildDir, "--prefix", prefix, "--component", "service"]);
    settings = serviceSettings(readFileSync(unitFile, "utf8"));
  });

  it("passes systemd-analyze verify", async () => {
    // A user's manager keeps its state in the runtime folder, which this session may not have.
    const runtime = mkdtempSync(join(scratch, "runtime-"));
    const { stdout, stderr } = await run("systemd-analyze", ["--user", "verify", unitFile], {
      env: { ...process.env, XDG_RUNTIME_DIR: runtime },
    });
    expect(stdout + stderr).toBe("");
  });

  describe("started as its manager starts it", () => {
    let service: ServerProcess;
    let baseUrl: string;
    beforeAll(async () => {
      // The user's first step: the key (here none) in the configuration folder.
      mkdirSync(join(home, ".config/kestul-service"), { recursive: true });
      writeFileSync(join(home, ".config/kestul-service/upstream-key"), "", { mode: 0o600 });
      const credentials = join(scratch, "credentials");
      mkdirSync(credentials);
      for (const credential of settings.get("LoadCredential")!) {
        const [name, path] = filled(credential, credentials).split(/:(.*)/);
        copyFileSync(path!, join(credentials, name!));
      }
      const commandLine = (setting: string) => filled(setting, credentials).split(" ");
      for (const before of settings.get("ExecStartPre") ?? []) {
        const [program, ...args] = commandLine(before);
        await run(program!, args);
      }
      const [program, ...args] = commandLine(settings.get("ExecStart")![0]!);
      expect(program).toBe(join(prefix, "bin/kestul-service"));
      ({ server: service, baseUrl } = await ServerProcess.start(program!, args, {
        env: { CREDENTIALS_DIRECTORY: credentials },
      }));
    });
    afterAll(() => service?.stop("SIGTERM"));

    it("listens where the program looks, keeps its accounts in the user's data folder, and has the user's key", async () => {
      expect(baseUrl).toBe(serviceBaseUrl);
      const client = new ServiceClient(baseUrl);
      const token = await client.signIn();
      expect(existsSync(join(home, ".local/share/kestul-service/service.db"))).toBe(true);
      // An empty key file is no key: the agent's proxy says which setting to fill.
      expect(await client.accepts(token)).toBe(true);
    });
  });
});
