// Bundles the interface for embedding: its script, the Markdown renderer's worker (and the
// renderer in chunks of its own, for a page where no worker starts), the page, its style sheet
// and its two faces, and the GResource manifest that lists them. With --serve it serves the same
// files on port 1420 for development builds instead. The build's settings (version, service,
// shortcut keys, the sidecar's paths) come from the file that CMake writes into its build
// directory, interface-settings.json.
import { build, context } from "esbuild";
import { copyFile, mkdir, readdir, rm, writeFile } from "node:fs/promises";
import { join, relative } from "node:path";
import { parseArgs } from "node:util";
import { interfaceDefines } from "./lib/interface-defines.mjs";

const { values } = parseArgs({
  options: {
    outdir: { type: "string", default: "interface/dist" },
    settings: { type: "string" },
    serve: { type: "boolean", default: false },
  },
});

const outdir = values.outdir;
if (!values.settings)
  throw new Error("--settings names no file (the build's interface-settings.json)");
const define = await interfaceDefines(values.settings);
const staticFiles = ["index.html", "style.css"];
// The latin subsets of the two variable faces, which the style sheet names as fonts/<file>;
// other scripts fall back to the system's faces.
const fontFiles = [
  "node_modules/@fontsource-variable/inter-tight/files/inter-tight-latin-wght-normal.woff2",
  "node_modules/@fontsource-variable/jetbrains-mono/files/jetbrains-mono-latin-wght-normal.woff2",
];
const options = {
  // The page's script, and the Markdown renderer's worker, which shares its chunks.
  entryPoints: ["interface/main.ts", "interface/markdown/markdownWorker.ts"],
  bundle: true,
  jsx: "automatic",
  jsxImportSource: "preact",
  format: "esm",
  target: "safari16",
  // The renderer's packages as a worker takes them: one of them would otherwise decode
  // character references through the page's document, which a worker has not.
  conditions: ["worker"],
  // Code the two scripts share, and the renderer the page loads only where no worker starts,
  // are chunks of their own.
  splitting: true,
  outdir,
  entryNames: "[name]",
  chunkNames: "chunks/[name]-[hash]",
  minify: !values.serve,
  sourcemap: values.serve ? "inline" : false,
  legalComments: "none",
  define,
  logLevel: "warning",
};

// The manifest lists every file in outdir, so what earlier builds left there (chunks named by
// their contents, files since renamed) would be embedded too.
await rm(outdir, { recursive: true, force: true });
await mkdir(join(outdir, "fonts"), { recursive: true });
for (const file of staticFiles) {
  await copyFile(join("interface", file), join(outdir, file));
}
for (const file of fontFiles) {
  await copyFile(file, join(outdir, "fonts", file.split("/").at(-1)));
}

if (values.serve) {
  const ctx = await context(options);
  await ctx.watch();
  const { port } = await ctx.serve({ servedir: outdir, port: 1420, host: "127.0.0.1" });
  console.log(`interface served on http://localhost:${port}/`);
} else {
  await build(options);
  const files = (await readdir(outdir, { recursive: true, withFileTypes: true }))
    .filter((entry) => entry.isFile() && entry.name !== "interface.gresource.xml")
    .map((entry) => relative(outdir, join(entry.parentPath, entry.name)))
    .sort();
  const entries = files.map((f) => `    <file>${f}</file>`).join("\n");
  await writeFile(
    join(outdir, "interface.gresource.xml"),
    `<?xml version="1.0" encoding="UTF-8"?>\n<gresources>\n  <gresource prefix="/dev/kestul/interface">\n${entries}\n  </gresource>\n</gresources>\n`,
  );
}
