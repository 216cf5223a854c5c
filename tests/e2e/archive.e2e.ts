// The release archive as a user gets it: unpacked, installed for the user by its own script,
// started, brought to a newer release by the update check, and uninstalled, after which the
// home holds nothing of it but the user's threads.
import { execFile } from "node:child_process";
import {
  cpSync,
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Kestul } from "../../driver/kestul.js";
import { makeRelease, ReleaseServer } from "../../driver/releases.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);
const scratch = mkdtempSync(join(tmpdir(), "kestul-archive-"));
// A user's home with nothing in it, whose name has a space, which the entries must quote.
const home = join(scratch, "a home");
const prefix = join(home, ".local");
const tree = join(prefix, "lib/kestul");
const threads = join(prefix, "share/dev.kestul.Kestul/conversations.json");
// The user's environment: the XDG folders are the defaults inside the home, and the
// distribution's folder is the only other one, so that no other install of kestul is seen.
const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_DATA_DIRS: "/usr/share" };
delete env.XDG_CONFIG_HOME;
delete env.XDG_DATA_HOME;

// Every file and link under `dir`, by its path inside it.
function filesUnder(dir: string, inside = ""): string[] {
  return readdirSync(join(dir, inside), { withFileTypes: true }).flatMap((entry) => {
    const path = join(inside, entry.name);
    return entry.isDirectory() ? filesUnder(dir, path) : [path];
  });
}

afterAll(() => rmSync(scratch, { recursive: true, force: true }));

describe("a release archive", () => {
  let archive: string;
  beforeAll(async () => {
    mkdirSync(home);
    archive = await makeRelease(null, "0.0.3", join(scratch, "released"));
    await run("tar", ["xf", archive, "-C", scratch]);
    await run(join(scratch, "kestul-0.0.3/install"), [], { env });
  }, 240_000);

  it("installs itself for the user in the tree that updates replace, registered with the desktop", async () => {
    expect(readlinkSync(join(prefix, "bin/kestul"))).toBe("../lib/kestul/kestul");
    expect(filesUnder(tree).sort()).toEqual(filesUnder(join(scratch, "kestul-0.0.3")).sort());
    const entry = readFileSync(join(prefix, "share/applications/kestul.desktop"), "utf8");
    expect(entry).toContain(`\nExec="${join(prefix, "bin/kestul")}" %u\n`);
    expect(readlinkSync(join(home, ".config/autostart/kestul.desktop"))).toBe(
      join(prefix, "etc/xdg/autostart/kestul.desktop"),
    );
    expect(existsSync(join(prefix, "share/icons/hicolor/scalable/apps/kestul.svg"))).toBe(true);
    const { stdout } = await run("gio", ["mime", "x-scheme-handler/kestul"], { env });
    expect(stdout).toMatch(/Default application for .x-scheme-handler\/kestul.: kestul\.desktop/);
    // The runtime is the tree's own: no link out of it, which an update would refuse.
    expect(lstatSync(join(tree, "binaries/runtime")).isFile()).toBe(true);
    const version = await run(join(tree, "binaries/runtime"), ["--version"]);
    expect(version.stdout).toMatch(/^v\d+\./);
  });

  it("runs, and takes a newer release from the update check", async () => {
    // The newer release differs from the installed tree in its marker, so the swap shows.
    const newer = join(scratch, "newer");
    cpSync(tree, newer, { recursive: true, verbatimSymlinks: true });
    writeFileSync(join(newer, "installed-tree"), "kestul 0.0.4: a release made by a test\n");
    const served = join(scratch, "served");
    await makeRelease(newer, "0.0.4", served);
    let server: ReleaseServer | undefined;
    let app: Kestul | undefined;
    try {
      server = await ReleaseServer.start(served);
      const launched = await Kestul.launch({ executable: join(prefix, "bin/kestul") });
      app = launched;
      await launched.window();
      await until(
        async () => ({
          marker: readFileSync(join(tree, "installed-tree"), "utf8"),
          beside: readdirSync(join(prefix, "lib")),
        }),
        ({ marker, beside }) => marker.includes("0.0.4") && beside.length === 1,
        "the newer tree in place and nothing left beside it",
        120_000,
      );
      expect(launched.output).toContain("[updater] 0.0.4 available (current 0.0.3), installing");
    } finally {
      await app?.close();
      await server?.stop();
    }
  }, 240_000);

  it("uninstalls with the installed tree's script, leaving only the user's threads", async () => {
    mkdirSync(join(threads, ".."), { recursive: true });
    writeFileSync(threads, "{}");
    await run(join(tree, "install"), ["--uninstall"], { env });
    const left = filesUnder(home).filter((path) => join(home, path) !== threads);
    expect(left.filter((path) => /kestul/i.test(path))).toEqual([]);
    const mentioning = left.filter((path) =>
      /kestul/i.test(readFileSync(join(home, path), "utf8")),
    );
    expect(mentioning).toEqual([]);
    expect(readFileSync(threads, "utf8")).toBe("{}");
  });
});
