// Builds the interface into build/ui: the three page scripts and the worker
// (bundled by esbuild), the document, the style sheet, engine.wasm and the
// assets. Files are rewritten only when their bytes change, so the host's
// embedding step and its rebuild stay incremental.
import { build } from "esbuild";
import { readFileSync, writeFileSync, mkdirSync, existsSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
// KORVU_UI_DIR and KORVU_WASM let a second checkout or a parallel build use
// folders of its own; by default everything lives under build/.
const out = process.env.KORVU_UI_DIR ?? join(root, "build/ui");
const wasm = process.env.KORVU_WASM ?? join(root, "build/wasm/engine/engine.wasm");

function put(rel, bytes) {
  const file = join(out, rel);
  mkdirSync(dirname(file), { recursive: true });
  if (existsSync(file) && Buffer.compare(readFileSync(file), Buffer.from(bytes)) === 0) return;
  writeFileSync(file, bytes);
}

const result = await build({
  entryPoints: ["engine", "backend", "app", "worker"].map((n) => join(root, `ui/src/${n}.ts`)),
  bundle: true,
  format: "iife",
  target: "es2022",
  write: false,
  outdir: out,
  sourcemap: false,
  logLevel: "warning",
});
for (const f of result.outputFiles) put(f.path.slice(out.length + 1), f.contents);

put("index.html", readFileSync(join(root, "ui/index.html")));
put("styles.css", readFileSync(join(root, "ui/styles.css")));
if (!existsSync(wasm)) throw new Error(`missing ${wasm}: build the WebAssembly engine first`);
put("engine.wasm", readFileSync(wasm));

// Asset makers: ui/tools/*.mjs each export `make(outDir)`, which writes its
// files into build/ui/assets (and may skip work that is already done).
const toolsDir = join(root, "ui/tools");
const tools = existsSync(toolsDir) ? readdirSync(toolsDir).filter((n) => n.endsWith(".mjs")).sort() : [];
for (const tool of tools) {
  const { make } = await import(join(root, "ui/tools", tool));
  await make(join(out, "assets"), put);
}
