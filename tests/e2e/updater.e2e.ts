// The update check of the real program at each start, against the tests' release server on the
// address that the build's ServiceBaseUrl names, with releases made by the release tool.
import { execFile } from "node:child_process";
import {
  cpSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { executable, Kestul } from "../../driver/kestul.js";
import { installForUser, type Installed } from "../../driver/install.js";
import { makeRelease, ReleaseServer } from "../../driver/releases.js";
import { until } from "../../driver/until.js";

const run = promisify(execFile);
const machine = (await run("uname", ["-m"])).stdout.trim();
const scratch = mkdtempSync(join(tmpdir(), "kestul-updates-"));

let app: Kestul | undefined;
let server: ReleaseServer | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
  await server?.stop();
  server = undefined;
});
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const updaterLines = (app: Kestul): string[] =>
  app.output.filter((line) => line.startsWith("[updater] "));

async function updaterLinesOnceThere(app: Kestul, count = 1): Promise<string[]> {
  return until(
    async () => updaterLines(app),
    (lines) => lines.length >= count,
    "the update check's lines",
    30_000,
  );
}

function folder(name: string): string {
  return mkdtempSync(join(scratch, `${name}-`));
}

describe("the update check at start", () => {
  it("reports a service with nothing newer once, having asked for this system and version", async () => {
    const served = folder("served");
    server = await ReleaseServer.start(served);
    app = await Kestul.launch();
    await app.window();
    await updaterLinesOnceThere(app);
    expect((await app.call("path|home_dir")).ok).toBe(true);
    expect(updaterLines(app)).toEqual(["[updater] already up to date"]);
    expect(readFileSync(join(served, "requests.log"), "utf8")).toBe(
      `/api/releases/latest?target=linux&arch=${machine}&current_version=0.0.3\n`,
    );
  });

  it("starts normally with the service unreachable, and says so in one line", async () => {
    app = await Kestul.launch();
    await app.window();
    const [line] = await updaterLinesOnceThere(app);
    expect(line).toMatch(
      /^\[updater\] check failed: http:\/\/127\.0\.0\.1:8787\/api\/releases\/latest\?target=linux&.*: /,
    );
    expect((await app.call("path|home_dir")).ok).toBe(true);
    expect(updaterLines(app)).toHaveLength(1);
  });
});

describe("a newer release", () => {
  let installed: Installed;
  let tree: string;
  let released: string;
  let served: string;

  beforeAll(async () => {
    installed = await installForUser();
    tree = dirname(realpathSync(installed.executable));
    // The release differs from the installed tree in its marker, so the swap shows.
    released = join(folder("release"), "kestul");
    cpSync(tree, released, { recursive: true, verbatimSymlinks: true });
    writeFileSync(join(released, "installed-tree"), "kestul 0.0.4: a release made by a test\n");
    served = folder("served");
    await makeRelease(released, "0.0.4", served);
  }, 240_000);
  afterAll(() => installed.remove());

  it("replaces the installed tree while the running program goes on, and starts next time", async () => {
    server = await ReleaseServer.start(served);
    app = await Kestul.launch({ executable: join(tree, "kestul") });
    await app.window();
    expect(await updaterLinesOnceThere(app)).toEqual([
      "[updater] 0.0.4 available (current 0.0.3), installing",
    ]);
    await until(
      async () => ({
        marker: readFileSync(join(tree, "installed-tree"), "utf8"),
        // The install's lib/ holds the service's units too; an update leaves nothing there.
        beside: readdirSync(dirname(tree)).filter((name) => name !== "systemd"),
      }),
      ({ marker, beside }) => marker.includes("0.0.4") && beside.length === 1,
      "the new tree in place and nothing left beside it",
      120_000,
    );
    await run("diff", ["-r", "--no-dereference", tree, released]);

    // The running program still runs its own executable, gone from the disk with the old tree.
    expect(readlinkSync(`/proc/${app.pid}/exe`)).toMatch(/ \(deleted\)$/);
    expect(await app.call("path|resolve_resource", { path: "resources" })).toEqual({
      ok: true,
      value: join(tree, "resources"),
    });
    expect(updaterLines(app)).toHaveLength(1);
    await app.close();

    await server.stop();
    server = await ReleaseServer.start(folder("nothing-newer"));
    app = await Kestul.launch({ executable: join(tree, "kestul") });
    expect(await updaterLinesOnceThere(app)).toEqual(["[updater] already up to date"]);
  }, 180_000);

  it("never replaces the build tree", async () => {
    const before = statSync(executable).ino;
    server = await ReleaseServer.start(served);
    app = await Kestul.launch();
    expect(await updaterLinesOnceThere(app, 2)).toEqual([
      "[updater] 0.0.4 available (current 0.0.3), installing",
      `[updater] install failed: ${dirname(executable)} is not an installed tree (it holds no installed-tree), and only an installed tree is replaced`,
    ]);
    expect(statSync(executable).ino).toBe(before);
  });
});
