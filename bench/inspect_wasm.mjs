// The browser demo's way of inspecting a folder, under Node: engine.wasm's
// inspect on each design one after another, as the Web Worker does. Run by
// inspect_bench (or by hand):
//   node bench/inspect_wasm.mjs FOLDER
// Prints one JSON line {designs, ms, errors, memoryMiB}. The demo's thumbnail
// is drawn by the page's canvas, which Node does not have, so only inspect is
// timed; file reading is included, as the worker receives the bytes.
import { build } from "esbuild";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const folder = process.argv[2];
if (!folder) {
  console.error("usage: node bench/inspect_wasm.mjs FOLDER");
  process.exit(2);
}
const dir = mkdtempSync(join(tmpdir(), "korvu-inspect-wasm-"));
const bundle = join(dir, "engine.mjs");
await build({
  stdin: {
    contents: `export { makeApi } from "./ui/src/engine/api"; export { instantiateEngine } from "./ui/src/engine/module";`,
    resolveDir: root,
    loader: "ts",
  },
  bundle: true,
  platform: "node",
  format: "esm",
  outfile: bundle,
  logLevel: "error",
});
const { makeApi, instantiateEngine } = await import(bundle);
rmSync(dir, { recursive: true, force: true });
const wasmPath = process.env.KORVU_WASM ?? join(root, "build/wasm/engine/engine.wasm");
const engine = await instantiateEngine(readFileSync(wasmPath));
const E = makeApi(engine);

const files = readdirSync(folder).filter((f) => f.endsWith(".png") && !f.startsWith(".")).sort();
let errors = 0;
const start = performance.now();
for (const f of files) {
  // A plain view of the file: a Node Buffer would be turned to JSON by its toJSON.
  const file = readFileSync(join(folder, f));
  const facts = await E.inspect(new Uint8Array(file.buffer, file.byteOffset, file.byteLength), f);
  if (facts.error) errors++;
}
const ms = performance.now() - start;
console.log(JSON.stringify({ designs: files.length, ms, errors, memoryMiB: engine.ex.memory.buffer.byteLength / 2 ** 20 }));
