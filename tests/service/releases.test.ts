// The release endpoint of the update check, serving the manifests found in a directory.
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { ServerProcess } from "../../driver/serverProcess.js";
import { sqliteDatabase, startService } from "../../driver/productService.js";

const releases = mkdtempSync(join(tmpdir(), "kestul-releases-"));
const manifest = (version: string, platforms: string[]) => ({
  version,
  notes: `release ${version}`,
  pub_date: "2026-01-01T00:00:00Z",
  platforms: Object.fromEntries(
    platforms.map((platform) => [
      platform,
      {
        url: `https://example.invalid/${version}/${platform}.tar.gz`,
        signature: `signature of ${version}`,
      },
    ]),
  ),
});
const published = {
  "0.0.2.json": manifest("0.0.2", ["linux-x86_64", "linux-aarch64"]),
  "0.0.4-beta.2.json": manifest("0.0.4-beta.2", ["linux-x86_64"]),
  "0.0.4-beta.11.json": manifest("0.0.4-beta.11", ["linux-x86_64"]),
  "0.1.0.json": manifest("0.1.0", ["linux-aarch64"]),
  "0.0.10.json": manifest("0.0.10", ["linux-x86_64"]),
};

let service: ServerProcess;
let baseUrl: string;
beforeAll(async () => {
  for (const [name, content] of Object.entries(published))
    writeFileSync(join(releases, name), JSON.stringify(content));
  // What a reader must pass over: not JSON, no version, a version that is not semantic, no
  // platforms, a file of another kind, a directory.
  writeFileSync(join(releases, "broken.json"), "{");
  writeFileSync(
    join(releases, "unversioned.json"),
    JSON.stringify({ platforms: { "linux-x86_64": {} } }),
  );
  writeFileSync(
    join(releases, "loose.json"),
    JSON.stringify({ ...manifest("9.9", ["linux-x86_64"]) }),
  );
  writeFileSync(
    join(releases, "flat.json"),
    JSON.stringify({ version: "9.9.9", url: "https://example.invalid/flat", signature: "s" }),
  );
  writeFileSync(join(releases, "9.9.9.txt"), JSON.stringify(manifest("9.9.9", ["linux-x86_64"])));
  mkdirSync(join(releases, "9.9.9.json"));
  ({ service, baseUrl } = await startService(sqliteDatabase(), ["--releases-dir", releases]));
});
afterAll(async () => {
  await service.stop("SIGTERM");
});

const latest = (query: string) => fetch(`${baseUrl}/api/releases/latest?${query}`);

describe("the release endpoint", () => {
  it.each([
    ["linux", "x86_64", "0.0.3", "0.0.10"],
    ["linux", "x86_64", "0.0.4-beta.3", "0.0.10"],
    ["linux", "x86_64", "0.0.4-alpha", "0.0.10"],
    ["linux", "aarch64", "0.0.1", "0.1.0"],
    ["linux", "aarch64", "0.0.10", "0.1.0"],
    ["linux", "x86_64", "0.0.1", "0.0.10"],
  ])("offers %s-%s at %s the newest manifest, %s", async (target, arch, current, offered) => {
    const response = await latest(`target=${target}&arch=${arch}&current_version=${current}`);
    expect(response.status).toBe(200);
    expect(await response.json()).toEqual(published[`${offered}.json` as keyof typeof published]);
  });

  it.each([
    ["the newest version itself", "target=linux&arch=x86_64&current_version=0.0.10"],
    ["a newer version", "target=linux&arch=x86_64&current_version=0.2.0"],
    ["a newer pre-release", "target=linux&arch=x86_64&current_version=0.0.11-rc.1"],
    [
      "a version with other build metadata",
      "target=linux&arch=aarch64&current_version=0.1.0%2Bbuild.7",
    ],
    ["a platform nothing offers", "target=darwin&arch=aarch64&current_version=0.0.1"],
  ])("answers 204 for %s", async (_case, query) => {
    const response = await latest(query);
    expect(response.status).toBe(204);
    expect(await response.text()).toBe("");
  });

  it.each([
    ["no current version", "target=linux&arch=x86_64"],
    ["a current version that is not semantic", "target=linux&arch=x86_64&current_version=0.3"],
    ["a leading zero", "target=linux&arch=x86_64&current_version=0.03.1"],
    ["no target", "arch=x86_64&current_version=0.0.3"],
    ["a target that is not a name", "target=../etc&arch=x86_64&current_version=0.0.3"],
    [
      "placeholders the update check did not fill",
      "target={{target}}&arch={{arch}}&current_version={{current_version}}",
    ],
  ])("answers 400 for %s", async (_case, query) => {
    expect((await latest(query)).status).toBe(400);
  });

  it("says which files it passed over", async () => {
    await latest("target=linux&arch=x86_64&current_version=0.0.3");
    for (const name of ["broken.json", "unversioned.json", "loose.json", "flat.json"]) {
      await service.stderr.waitFor(
        (line) => line.startsWith("[releases] skipping ") && line.includes(name),
      );
    }
  });

  it("answers 204 with no releases directory configured", async () => {
    const bare = await startService(sqliteDatabase());
    try {
      expect(
        (
          await fetch(
            `${bare.baseUrl}/api/releases/latest?target=linux&arch=x86_64&current_version=0.0.3`,
          )
        ).status,
      ).toBe(204);
    } finally {
      await bare.service.stop("SIGTERM");
    }
  });
});
