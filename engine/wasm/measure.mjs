// Timing of engine.wasm next to the native engine, on this machine in one run:
//   node engine/wasm/measure.mjs [path/to/korvu-cli]
// (KORVU_WASM picks the module, as for the tests.) Reports the median of a
// few runs of one realistic sheet build natively (korvu-cli build) and in
// WebAssembly (DureRizeve.build under Node), and of one four-mode plan of
// 200 pieces through DureRizeve.arrange, marshalling included.
import { loadEngine } from "./node-engine.mjs";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir, cpus } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const cli = process.argv[2] ?? [join(root, "build/h-wasm-native/cli/korvu-cli"), join(root, "build/native/cli/korvu-cli")].find(existsSync);
const dir = mkdtempSync(join(tmpdir(), "korvu-measure-"));

const { E, engine, makePng } = await loadEngine(`export { makePng } from "./ui/tests/engine-support";`);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(runs, f) {
  const t = [];
  for (let i = 0; i < runs; i++) {
    const a = performance.now();
    f();
    t.push(performance.now() - a);
  }
  return median(t);
}
async function timeAsync(runs, f) {
  const t = [];
  for (let i = 0; i < runs; i++) {
    const a = performance.now();
    await f();
    t.push(performance.now() - a);
  }
  return median(t);
}

// Art with soft edges and smooth colour, as shop files tend to be.
function art(w, h, seed) {
  const px = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      const edge = Math.min(x, y, w - 1 - x, h - 1 - y);
      px[i] = (x * 3 + seed * 40) & 255;
      px[i + 1] = (y * 2 + seed * 70) & 255;
      px[i + 2] = ((x + y) >> 2) & 255;
      px[i + 3] = edge > 40 ? 255 : edge * 6;
    }
  return px;
}

// A shop order: a chest logo at 300 DPI, a back print at 150 DPI (repeated),
// a sleeve mark at 72 DPI (cubic), a photo-like print at 600 DPI (area),
// 26 copies on a 22 in sheet held to 60 in.
const designs = [
  { file: "chest.png", itemNumber: "Acme Tees / chest.png", qty: 12, w: 1050, h: 900, dpi: 300 },
  { file: "back.png", itemNumber: "Acme Tees / back.png", qty: 4, w: 1500, h: 1650, dpi: 150 },
  { file: "sleeve.png", itemNumber: "Riverside FC / sleeve.png", qty: 8, w: 180, h: 250, dpi: 72 },
  { file: "photo.png", itemNumber: "Riverside FC / photo.png", qty: 2, w: 3600, h: 2400, dpi: 600 },
];
const files = {};
designs.forEach((d, i) => {
  files[d.file] = makePng({ w: d.w, h: d.h, rgba: art(d.w, d.h, i + 1), dpi: d.dpi });
  writeFileSync(join(dir, d.file), files[d.file]);
});
const options = { widthIn: 22, maxLengthIn: 60, layout: "tight", drawCuts: true, stripDust: true };
writeFileSync(
  join(dir, "job.json"),
  JSON.stringify({ designs: designs.map((d) => ({ path: d.file, itemNumber: d.itemNumber, qty: d.qty })), options }),
);
const inputs = () => designs.map((d) => ({ itemNumber: d.itemNumber, qty: d.qty, bytes: files[d.file] }));

const RUNS = 3;
const sheets = (await E.build(inputs(), options)).sheets;
const memoryMiB = engine.ex.memory.buffer.byteLength / 2 ** 20;
const wasmMs = await timeAsync(RUNS, () => E.build(inputs(), options));
let nativeMs = null;
// korvu-cli never replaces a sheet, so every run writes into a fresh folder.
let run = 0;
if (cli) nativeMs = time(RUNS, () => execFileSync(cli, ["build", join(dir, "job.json"), join(dir, `out-${run++}`)], { stdio: "ignore" }));

// 200 pieces from 12 designs of three customers, planned in all four modes.
const pieces = [];
for (let i = 0; i < 200; i++) {
  const k = i % 12;
  pieces.push({ w: 300 + ((k * 347) % 1900), h: 250 + ((k * 211) % 1400), customer: ["Acme Tees", "Riverside FC", "Shop 10"][k % 3] });
}
const fillers = [
  { id: "Shop / star.png", w: 240, h: 240, customer: "Shop", shop: true },
  { id: "Shop / logo.png", w: 420, h: 180, customer: "Shop", shop: true },
];
const plan = () => {
  for (const mode of ["tight", "rows", "bands", "upright"]) E.arrange(pieces, 6450, 75, mode, 17850, fillers, true, 20);
};
plan();
const planMs = time(7, plan);

// The same plan for growing copy counts, up to the 500 the page-thread calls
// accept (calls_plan.cpp): the largest that stays under 50 ms.
const sweep = [];
for (const n of [100, 200, 300, 400, 500]) {
  const many = Array.from({ length: n }, (_, i) => pieces[i % pieces.length]);
  const ms = time(5, () => {
    for (const mode of ["tight", "rows", "bands", "upright"]) E.arrange(many, 6450, 75, mode, 17850, fillers, true, 20);
  });
  sweep.push(`${n}: ${ms.toFixed(1)} ms`);
}

rmSync(dir, { recursive: true, force: true });
const f = (ms) => (ms === null ? "n/a" : `${(ms / 1000).toFixed(2)} s`);
console.log(`machine: ${cpus().length} cores (${cpus()[0]?.model ?? "?"})`);
console.log(`sheet build, ${designs.reduce((n, d) => n + d.qty, 0)} copies of ${designs.length} designs on ${sheets.length} sheet(s) of 22 in × ≤60 in:`);
console.log(`  native (korvu-cli, all cores): ${f(nativeMs)}`);
console.log(`  WebAssembly (one thread):      ${f(wasmMs)}${nativeMs ? `  (${(wasmMs / nativeMs).toFixed(1)}× native)` : ""}`);
const raw = sheets.reduce((n, s) => n + s.widthPx * s.heightPx * 4, 0) / 2 ** 20;
console.log(`  module memory after the build: ${memoryMiB.toFixed(0)} MiB (the sheet's raw pixels: ${raw.toFixed(0)} MiB; its PNG: ${(sheets[0].blob.length / 2 ** 20).toFixed(1)} MiB)`);
console.log(`four-mode plan of 200 pieces through DureRizeve.arrange: ${planMs.toFixed(1)} ms`);
console.log(`four-mode plans by copies: ${sweep.join(", ")}`);
