// kestul as a signed-in user starts it: with an account token in the session's keyring, as the
// end-to-end tests seed it. The programs also get GTK settings that keep the text caret from
// blinking: a blink repaints the window twice a second, which a watch of its pixels would take
// for the frames under measurement and which would keep a start-up from ever settling.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import * as keyring from "../../driver/keyring.js";

const tokenKey = "session_token";

/** Runs `measure` signed in (with `token` as the account token), with the environment the
 * programs under measurement get. */
export async function signedIn<T>(
  measure: (env: Record<string, string>) => Promise<T>,
  token = "bench-token",
): Promise<T> {
  const configHome = mkdtempSync(join(tmpdir(), "bench-config-"));
  mkdirSync(join(configHome, "gtk-3.0"));
  writeFileSync(
    join(configHome, "gtk-3.0", "settings.ini"),
    "[Settings]\ngtk-cursor-blink=false\n",
  );
  await keyring.store(tokenKey, token);
  try {
    return await measure({ XDG_CONFIG_HOME: configHome });
  } finally {
    await keyring.clear(tokenKey);
    rmSync(configHome, { recursive: true, force: true });
  }
}
