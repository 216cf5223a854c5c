// Bundles the interface for embedding: its script, the Markdown renderer's worker (and the
// renderer in chunks of its own, for a page where no worker starts), the page, its style sheet
// with every subset of its two faces, and the GResource manifest that lists them. With --serve
// it serves the same files on port 1420 for development builds instead. The build's settings
// (version, service, shortcut keys, the sidecar's paths) come from the file that CMake writes
// into its build directory, interface-settings.json.
import { build, context } from "esbuild";
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from "node:fs/promises";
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
const staticFiles = ["index.html"];

// A face file smaller than the headers of a request of its own is written into the style sheet
// as a data URL (of the two faces, only the mono face's cyrillic-ext subset); the others are
// files of their own.
const inlineFontBelow = 4096;
const smallFontsInline = {
  name: "small-fonts-inline",
  setup(builder) {
    builder.onLoad({ filter: /\.woff2$/ }, async ({ path }) => {
      const contents = await readFile(path);
      return { contents, loader: contents.length < inlineFontBelow ? "dataurl" : "file" };
    });
  },
};
const options = {
  // The page's script; the Markdown renderer's worker, which shares its chunks; and the style
  // sheet, which takes the faces' rules from their packages, which name a file per subset with
  // its unicode-range; the files are written as fonts/<file>.
  entryPoints: ["interface/main.ts", "interface/markdown/markdownWorker.ts", "interface/style.css"],
  plugins: [smallFontsInline],
  assetNames: "fonts/[name]",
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
await mkdir(outdir, { recursive: true });
for (const file of staticFiles) {
  await copyFile(join("interface", file), join(outdir, file));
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
