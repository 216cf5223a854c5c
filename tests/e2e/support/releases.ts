// Releases for the update check: the release tool's output, served on the address the build's
// ServiceBaseUrl names by the tests' loopback release server.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { serviceUrl } from "./service.js";

const run = promisify(execFile);
const root = resolve(import.meta.dirname, "../../..");
const releaseKey = join(root, "tests/updates/local.key");

// A release of `tree` as `version` into `out`, made by the release tool with the local key.
export async function makeRelease(tree: string, version: string, out: string): Promise<void> {
  await run(join(root, "scripts/release"), [
    "--tree",
    tree,
    "--version",
    version,
    "--key",
    releaseKey,
    "--url-base",
    serviceUrl,
    "--out",
    out,
  ]);
}

// The release server on the service's port, serving the folder `served`; ended by its pid.
export class ReleaseServer {
  private constructor(private readonly child: ChildProcess) {}

  static async start(served: string): Promise<ReleaseServer> {
    const port = new URL(serviceUrl).port;
    const child = spawn(
      process.execPath,
      [join(root, "tests/updates/release-server.mjs"), "--root", served, "--port", port],
      { stdio: ["ignore", "pipe", "inherit"] },
    );
    await new Promise<void>((ready, fail) => {
      child.once("exit", (code) => fail(new Error(`the release server exited with ${code}`)));
      child.stdout!.on("data", (chunk: Buffer) => {
        if (chunk.toString().includes("listening")) ready();
      });
    });
    return new ReleaseServer(child);
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = once(this.child, "exit");
      this.child.kill();
      await exited;
    }
  }
}
