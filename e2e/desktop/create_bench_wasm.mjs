// The demo path's half of create_bench.py: the same sheet build through
// engine.wasm under Node, with the options the demo's memory backend passes
// (dropBytes, step reporter), timed from the call to the built sheets.
//   node e2e/desktop/create_bench_wasm.mjs job.json   -> one JSON line
// job.json: {designs: [{path, itemNumber, qty}], options}
import { loadEngine } from "../../engine/wasm/node-engine.mjs";
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

const { E, engine } = await loadEngine();

const job = JSON.parse(readFileSync(process.argv[2], "utf8"));
const steps = [];
const t0 = performance.now();
// Reading the files is part of the demo's build too (from its memory tree).
const designs = job.designs.map(({ path, ...d }) => ({ ...d, bytes: new Uint8Array(readFileSync(path)) }));
const built = await E.build(designs, { ...job.options, fillers: [], dropBytes: true, onStep: (s) => steps.push(s) });
const ms = performance.now() - t0;
console.log(JSON.stringify({
  ms,
  steps: steps.length,
  sheets: built.sheets.map((s) => ({ widthPx: s.widthPx, heightPx: s.heightPx, size: s.blob.length })),
  memoryMiB: engine.ex.memory.buffer.byteLength / 2 ** 20,
}));
