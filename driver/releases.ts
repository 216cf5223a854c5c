// Releases for the update check: the release tool's output, served on the address the build's
// ServiceBaseUrl names by the tests' loopback release server.
import { execFile } from "node:child_process";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { ServerProcess } from "./serverProcess.js";
import { serviceUrl } from "./service.js";

const run = promisify(execFile);
const root = resolve(import.meta.dirname, "..");
const releaseKey = join(root, "tests/updates/local.key");

// A release of `tree` (of the build when null) as `version` into `out`, made by the release
// tool with the local key; the archive's path.
export async function makeRelease(
  tree: string | null,
  version: string,
  out: string,
): Promise<string> {
  const { stdout } = await run(join(root, "scripts/release"), [
    ...(tree === null ? [] : ["--tree", tree]),
    "--version",
    version,
    "--key",
    releaseKey,
    "--url-base",
    serviceUrl,
    "--out",
    out,
  ]);
  return stdout.trim();
}

// The release server on the service's port, serving the folder `served`; ended by its pid.
export class ReleaseServer {
  private constructor(private readonly server: ServerProcess) {}

  static async start(served: string): Promise<ReleaseServer> {
    const port = new URL(serviceUrl).port;
    const { server } = await ServerProcess.start(process.execPath, [
      join(root, "tests/updates/release-server.mjs"),
      "--root",
      served,
      "--port",
      port,
    ]);
    return new ReleaseServer(server);
  }

  async stop(): Promise<void> {
    await this.server.stop("SIGTERM");
  }
}
