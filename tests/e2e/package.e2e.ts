// The Debian packages, made by scripts/package from the build: their contents and control
// fields, and the kestul package installed on this machine with apt as a user would, run in the
// test desktop, and removed again. Installing needs root, as on the throwaway machines of CI;
// elsewhere the packages are only looked at.
import { execFile } from "node:child_process";
import {
  existsSync,
  lstatSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { recordEvents, recordedUntilNow } from "../../driver/events.js";
import { gioOpen } from "../../driver/install.js";
import { Kestul } from "../../driver/kestul.js";
import { ReleaseServer } from "../../driver/releases.js";
import { TrayWatcher } from "../../driver/tray.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);
const root = resolve(import.meta.dirname, "../..");
const scratch = mkdtempSync(join(tmpdir(), "kestul-package-"));
const asRoot = process.getuid?.() === 0;
// Waits for another apt or dpkg run on the machine rather than failing.
const apt = (args: string[]) =>
  run("apt-get", ["-o", "DPkg::Lock::Timeout=300", "-y", "-q", ...args], {
    env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" },
  });

let kestulDeb: string;
let serviceDeb: string;
let lintian: string;
beforeAll(async () => {
  const made = await run(join(root, "scripts/package"), { maxBuffer: 64 * 1024 * 1024 });
  [kestulDeb, serviceDeb] = made.stdout
    .trim()
    .split("\n")
    .map((path) => join(root, path));
  lintian = made.stderr;
}, 600_000);

const field = async (deb: string, name: string) =>
  (await run("dpkg-deb", ["--field", deb, name])).stdout.trim();
// The package's files as "path" or "path -> target", without the leading ".".
async function contents(deb: string): Promise<string[]> {
  const { stdout } = await run("dpkg-deb", ["--contents", deb], { maxBuffer: 16 * 1024 * 1024 });
  return stdout
    .trim()
    .split("\n")
    .map((line) => line.split(/\s+/).slice(5).join(" ").replace(/^\./, ""))
    .filter((path) => !path.endsWith("/"));
}
async function fileOf(deb: string, path: string): Promise<string> {
  const { stdout } = await run("sh", [
    "-c",
    'dpkg-deb --fsys-tarfile "$0" | tar -xO ".$1"',
    deb,
    path,
  ]);
  return stdout;
}
async function controlFile(deb: string, name: string): Promise<string | null> {
  const unpacked = mkdtempSync(join(scratch, "control-"));
  await run("dpkg-deb", ["--control", deb, unpacked]);
  const path = join(unpacked, name);
  return existsSync(path) ? readFileSync(path, "utf8") : null;
}

describe("the kestul package", () => {
  it("holds the tree in /usr/lib/kestul on the distribution's Node.js, the command, entries, icons and metainfo", async () => {
    const files = await contents(kestulDeb);
    expect(files).toEqual(
      expect.arrayContaining([
        "/usr/bin/kestul -> ../lib/kestul/kestul",
        "/usr/lib/kestul/kestul",
        "/usr/lib/kestul/lib/libvorrel.so",
        "/usr/lib/kestul/binaries/runtime -> ../../../bin/node",
        "/usr/lib/kestul/resources/sidecar.mjs",
        "/usr/lib/kestul/resources/claude-code/claude",
        "/usr/lib/kestul/installed-tree",
        "/usr/lib/kestul/installed-by-package-manager",
        "/usr/share/applications/kestul.desktop",
        "/etc/xdg/autostart/kestul.desktop",
        "/usr/share/icons/hicolor/48x48/apps/kestul.png",
        "/usr/share/icons/hicolor/scalable/apps/kestul.svg",
        "/usr/share/metainfo/dev.kestul.Kestul.metainfo.xml",
        "/usr/share/man/man1/kestul.1.gz",
        "/usr/share/doc/kestul/copyright",
        "/usr/share/doc/kestul/changelog.gz",
      ]),
    );
    const metainfo = join(scratch, "dev.kestul.Kestul.metainfo.xml");
    writeFileSync(
      metainfo,
      await fileOf(kestulDeb, "/usr/share/metainfo/dev.kestul.Kestul.metainfo.xml"),
    );
    await run("appstreamcli", ["validate", "--no-net", metainfo]);
    // Nothing of a tree that installs itself, of the service, or of the tests.
    expect(
      files.filter((path) => /\/install$|\/desktop\/|standin|kestul-service/.test(path)),
    ).toEqual([]);
  });

  it("depends on Node.js and on the libraries that its binaries link, and runs no script of its own", async () => {
    expect(await field(kestulDeb, "Package")).toBe("kestul");
    expect(await field(kestulDeb, "Version")).toBe("0.0.3");
    const depends = (await field(kestulDeb, "Depends")).split(/,\s*/);
    expect(depends).toEqual(
      expect.arrayContaining([
        "nodejs (>= 18.14)",
        expect.stringMatching(/^libc6 \(>= /),
        expect.stringMatching(/^libgtk-3-0 \(>= /),
        expect.stringMatching(/^libwebkit2gtk-4\.1-0 \(>= /),
        expect.stringMatching(/^libsoup-3\.0-0 \(>= /),
        expect.stringMatching(/^libsodium23 \(>= /),
        expect.stringMatching(/^libarchive13 \(>= /),
        expect.stringMatching(/^libsecret-1-0 \(>= /),
      ]),
    );
    // The desktop database, icon cache and MIME handlers follow through the triggers of
    // desktop-file-utils, hicolor-icon-theme and shared-mime-info.
    for (const script of ["preinst", "postinst", "prerm", "postrm", "triggers"]) {
      expect(await controlFile(kestulDeb, script)).toBeNull();
    }
  });
});

describe("the kestul-service package", () => {
  it("holds the service, its system and user units, and its configuration as conffiles", async () => {
    expect(await contents(serviceDeb)).toEqual(
      expect.arrayContaining([
        "/usr/bin/kestul-service",
        "/usr/lib/systemd/system/kestul-service.service",
        "/usr/lib/systemd/user/kestul-service.service",
        "/etc/kestul-service/service.json",
        "/usr/share/man/man1/kestul-service.1.gz",
        "/usr/share/doc/kestul-service/copyright",
      ]),
    );
    expect(await controlFile(serviceDeb, "conffiles")).toBe("/etc/kestul-service/service.json\n");
    const depends = await field(serviceDeb, "Depends");
    expect(depends).toMatch(/libsqlite3-0 \(>= /);
    expect(depends).toMatch(/\blibpq5\b/);
    // Installing it neither enables nor starts the service.
    const postinst = (await controlFile(serviceDeb, "postinst"))!;
    const commands = postinst.split("\n").filter((line) => !line.trimStart().startsWith("#"));
    expect(commands.filter((line) => /systemctl|deb-systemd/.test(line))).toEqual([
      "    systemctl --system daemon-reload >/dev/null || true",
    ]);
  });
});

it("lintian reports no error on either package", () => {
  expect(lintian.split("\n").filter((line) => /^E: /.test(line))).toEqual([]);
});

// Installs the package with apt for the tests of a block, as a user would, and purges it after
// them; yields what dpkg lists as its files once installed.
function installedForTheBlock(name: string, deb: () => string): () => string[] {
  let listed: string[] = [];
  beforeAll(async () => {
    await apt(["install", deb()]);
    listed = (await run("dpkg", ["-L", name])).stdout.trim().split("\n");
  }, 300_000);
  afterAll(() => apt(["purge", name]).catch(() => undefined));
  return () => listed;
}

describe.runIf(asRoot)("the kestul package on this machine", () => {
  const listed = installedForTheBlock("kestul", () => kestulDeb);

  it("starts in the desktop with its window and tray item, and a kestul: URL through the desktop reaches it", async () => {
    // A newer release on offer: the package manager's tree is left to the package manager.
    const served = mkdtempSync(join(scratch, "served-"));
    writeFileSync(
      join(served, "latest.json"),
      JSON.stringify({ version: "0.0.4", url: "http://127.0.0.1:9/none", signature: "none" }),
    );
    let watcher: TrayWatcher | undefined;
    let server: ReleaseServer | undefined;
    let app: Kestul | undefined;
    try {
      watcher = await TrayWatcher.start();
      server = await ReleaseServer.start(served);
      const launched = await Kestul.launch({ executable: "/usr/bin/kestul" });
      app = launched;
      await launched.window();
      await watcher.untilRegistered(launched.pid);
      await recordEvents(launched, ["deep-link-opened"]);
      // As a user whose own folders name no handler: the system's database names kestul.
      const userDirs = mkdtempSync(join(scratch, "user-"));
      await gioOpen(
        {
          ...process.env,
          XDG_DATA_HOME: join(userDirs, "data"),
          XDG_CONFIG_HOME: join(userDirs, "config"),
          XDG_DATA_DIRS: "/usr/share",
        },
        "kestul://from/the/desktop",
      );
      await until(
        () => recordedUntilNow(launched),
        (events) =>
          events.some(
            (item) =>
              item.event === "deep-link-opened" &&
              JSON.stringify(item.payload) === JSON.stringify(["kestul://from/the/desktop"]),
          ),
        "the URL in the page",
      );
      await until(
        async () => launched.output.filter((line) => line.startsWith("[updater] ")),
        (lines) => lines.length > 0,
        "the update check",
      );
      expect(launched.output.filter((line) => line.startsWith("[updater] "))).toEqual([
        "[updater] 0.0.4 available (current 0.0.3): installed by the system's package manager, which updates it",
      ]);
    } finally {
      await app?.close();
      await server?.stop();
      await watcher?.stop();
    }
  });

  it("leaves none of its files when removed but its configuration, which purging removes", async () => {
    const conffiles = ["/etc/xdg/autostart/kestul.desktop"];
    expect(await controlFile(kestulDeb, "conffiles")).toBe(`${conffiles.join("\n")}\n`);
    await apt(["remove", "kestul"]);
    expectGone(listed().filter((path) => !conffiles.includes(path)));
    await apt(["purge", "kestul"]);
    expectGone(listed());
  });
});

describe.runIf(asRoot)("the kestul-service package on this machine", () => {
  const listed = installedForTheBlock("kestul-service", () => serviceDeb);

  it("installs units that verify, with an empty key readable by root alone, and enables nothing", async () => {
    // A user's manager keeps its state in the runtime folder, which this session may not have.
    const runtime = mkdtempSync(join(scratch, "runtime-"));
    for (const scope of ["--system", "--user"]) {
      const unit = `/usr/lib/systemd/${scope.slice(2)}/kestul-service.service`;
      const { stdout, stderr } = await run("systemd-analyze", [scope, "verify", unit], {
        env: { ...process.env, XDG_RUNTIME_DIR: runtime },
      });
      expect(stdout + stderr).toBe("");
    }
    const key = lstatSync("/etc/kestul-service/upstream-key");
    expect([key.size, key.mode & 0o777, key.uid]).toEqual([0, 0o600, 0]);
    expect(existsSync("/etc/systemd/system/multi-user.target.wants/kestul-service.service")).toBe(
      false,
    );
  });

  it("leaves none of its files, nor its configuration, when purged", async () => {
    await apt(["purge", "kestul-service"]);
    expectGone(listed());
    expect(existsSync("/etc/kestul-service")).toBe(false);
  });
});

// Of what `dpkg -L` listed, only folders shared with other packages stay, holding their files.
function expectGone(listed: string[]): void {
  const left = listed.filter((path) => existsSync(path) || isLink(path));
  expect(left.filter((path) => !lstatSync(path).isDirectory())).toEqual([]);
  expect(left.filter((path) => readdirSync(path).length === 0)).toEqual([]);
}

function isLink(path: string): boolean {
  try {
    return lstatSync(path).isSymbolicLink();
  } catch {
    return false;
  }
}
