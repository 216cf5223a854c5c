// The built program installed into a prefix of its own and registered for a user whose XDG
// folders are temporary, the way scripts/install does it, so that the desktop's own tools
// (gio) find it there and nowhere else.
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { buildDir } from "./kestul.js";

const run = promisify(execFile);
const registerDesktop = resolve(import.meta.dirname, "../desktop/register-desktop");

export interface Installed {
  prefix: string;
  // The installed program, as the entries name it.
  executable: string;
  // The environment of a user of this install: XDG folders inside the scratch folder only.
  env: NodeJS.ProcessEnv;
  remove(): void;
}

export async function installForUser(): Promise<Installed> {
  const scratch = mkdtempSync(join(tmpdir(), "kestul-install-"));
  // A user's ~/.local, in a home whose name has a space, which the entries must quote.
  const home = join(scratch, "a home");
  const prefix = join(home, ".local");
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(prefix, "share"),
    // The distribution's own folder only: no other install of kestul is seen.
    XDG_DATA_DIRS: "/usr/share",
  };
  mkdirSync(env.XDG_CONFIG_HOME!, { recursive: true });
  await run("cmake", ["--install", buildDir, "--prefix", prefix]);
  await run(registerDesktop, ["--user", prefix], { env });
  return {
    prefix,
    executable: join(prefix, "bin", "kestul"),
    env,
    remove: () => rmSync(scratch, { recursive: true, force: true }),
  };
}

// Opens a URL as the desktop does: with the default handler that the XDG folders of `env`
// name. Resolves when gio has launched it; a program it started keeps none of the test's pipes.
export function gioOpen(env: NodeJS.ProcessEnv, url: string): Promise<void> {
  return new Promise((resolveOpen, reject) => {
    const gio = spawn("gio", ["open", url], { env, stdio: "ignore" });
    gio.once("error", reject);
    gio.once("exit", (code) =>
      code === 0 ? resolveOpen() : reject(new Error(`gio open ${url} exited with ${code}`)),
    );
  });
}
