// Bundles the interface for embedding: one script, the page and its style sheet, and the
// GResource manifest that lists them. With --serve it serves the same files on port 1420 for
// development builds instead.
import { build, context } from "esbuild";
import { copyFile, mkdir, readdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: {
    outdir: { type: "string", default: "interface/dist" },
    "service-base-url": { type: "string", default: "http://127.0.0.1:8787" },
    serve: { type: "boolean", default: false },
  },
});

const outdir = values.outdir;
const staticFiles = ["index.html", "style.css"];
const options = {
  entryPoints: ["interface/main.ts"],
  bundle: true,
  format: "esm",
  target: "safari16",
  outfile: join(outdir, "main.js"),
  minify: !values.serve,
  sourcemap: values.serve ? "inline" : false,
  legalComments: "none",
  define: { __KESTUL_SERVICE_BASE_URL__: JSON.stringify(values["service-base-url"]) },
  logLevel: "warning",
};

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
  const files = (await readdir(outdir)).filter((f) => f !== "interface.gresource.xml").sort();
  const entries = files.map((f) => `    <file>${f}</file>`).join("\n");
  await writeFile(
    join(outdir, "interface.gresource.xml"),
    `<?xml version="1.0" encoding="UTF-8"?>\n<gresources>\n  <gresource prefix="/dev/kestul/interface">\n${entries}\n  </gresource>\n</gresources>\n`,
  );
}
