// The test session's keyring, read and written from outside the program with secret-tool.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { appId } from "./kestul.js";

const run = promisify(execFile);

export async function lookup(key: string): Promise<string | null> {
  try {
    const { stdout } = await run("secret-tool", ["lookup", "service", appId, "account", key]);
    return stdout;
  } catch {
    return null; // secret-tool exits 1 when there is no such item
  }
}

export async function itemCount(key: string): Promise<number> {
  const { stdout, stderr } = await run("secret-tool", [
    "search",
    "--all",
    "service",
    appId,
    "account",
    key,
  ]).catch(() => ({ stdout: "", stderr: "" }));
  return ((stdout + stderr).match(/^\[\/.*\]$/gm) ?? []).length;
}

export async function store(key: string, value: string): Promise<void> {
  await new Promise<void>((resolve, reject) => {
    const child = execFile(
      "secret-tool",
      ["store", `--label=${appId} ${key}`, "service", appId, "account", key],
      (error) => (error ? reject(error) : resolve()),
    );
    child.stdin!.end(value);
  });
}

export async function clear(key: string): Promise<void> {
  await run("secret-tool", ["clear", "service", appId, "account", key]).catch(() => {});
}
