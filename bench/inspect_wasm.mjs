// The browser demo's way of inspecting a folder, under Node: engine.wasm's
// inspect on each design one after another, as the Web Worker does. Run by
// inspect_bench (or by hand):
//   node bench/inspect_wasm.mjs FOLDER
// Prints one JSON line {designs, ms, errors, memoryMiB}. The demo's thumbnail
// is drawn by the page's canvas, which Node does not have, so only inspect is
// timed; file reading is included, as the worker receives the bytes.
import { loadEngine } from "../engine/wasm/node-engine.mjs";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

const folder = process.argv[2];
if (!folder) {
  console.error("usage: node bench/inspect_wasm.mjs FOLDER");
  process.exit(2);
}
const { E, engine } = await loadEngine();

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
