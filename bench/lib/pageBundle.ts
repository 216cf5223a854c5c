// Puts benchmark code into kestul's running page. The code is bundled from the interface's
// own modules, so it drives the real host module, channel, controller and store over the
// real bridge; only the screens are left out of the measurement.
import { build } from "esbuild";
import { resolve } from "node:path";
import { interfaceDefines } from "../../scripts/lib/interface-defines.mjs";
import type { Kestul } from "../../driver/kestul.js";

const globalName = "kestulBench";

async function bundle(entry: string): Promise<string> {
  const result = await build({
    entryPoints: [entry],
    bundle: true,
    format: "iife",
    globalName,
    target: "safari16",
    write: false,
    // The settings of the build whose program runs the bundle.
    define: await interfaceDefines(
      resolve(import.meta.dirname, "../../build/interface-settings.json"),
    ),
    logLevel: "warning",
  });
  return result.outputFiles[0]!.text;
}

/**
 * Evaluates the bundle in the page and makes its exports reachable as `window.kestulBench`.
 * Its host module registers its own event delivery; the page's keeps getting every batch too.
 */
export async function injectIntoPage(app: Kestul, entry: string): Promise<void> {
  const code = await bundle(entry);
  await app.driver.executeScript(`
    const pageHost = window.__kestulHost;
    ${code}
    const benchHost = window.__kestulHost;
    window.__kestulHost = {
      deliver(batch) {
        pageHost.deliver(batch);
        benchHost.deliver(batch);
      },
    };
    window.${globalName} = ${globalName};`);
}

/** Calls an exported async function of the injected bundle and answers its result. */
export async function callInPage<T>(app: Kestul, name: string, ...args: unknown[]): Promise<T> {
  const outcome = (await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.${globalName}.${name}(...Array.from(arguments).slice(0, -1)).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error && error.stack || error) }));`,
    ...args,
  )) as { ok: true; value: T } | { ok: false; error: string };
  if (!outcome.ok) throw new Error(`${name} failed in the page: ${outcome.error}`);
  return outcome.value;
}
