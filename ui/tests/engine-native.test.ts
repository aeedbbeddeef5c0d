// The same job built by the native engine (korvu-cli build) and by
// engine.wasm through DureRizeve must give sheets whose decoded pixels are
// identical, with the same pieces and warnings. The job covers every way a
// design reaches the 300 DPI grid (copy, repetition, area average, cubic),
// turns, bands with labels and cut lines, fillers, and a 16-bit sheet.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { firstDifference, loadApi, makePng, nativeCli, readSheetPng } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";
import type { BuildOptions } from "../src/engine/types";

const CLI = nativeCli();
const READY = CLI !== null;
if (!READY)
  console.warn(
    "engine-native: skipped, no korvu-cli that builds sheets (set KORVU_CLI or build build/native)",
  );

// Art with soft edges and varied colour, so every filter has work to do.
function art(w: number, h: number, seed: number, deep = false): Uint8Array | Uint16Array {
  const px = deep ? new Uint16Array(w * h * 4) : new Uint8Array(w * h * 4);
  const full = deep ? 65535 : 255;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      const edge = Math.min(x, y, w - 1 - x, h - 1 - y);
      px[i] = Math.round((((x * 7 + seed * 31) % 256) / 255) * full);
      px[i + 1] = Math.round((((y * 5 + seed * 17) % 256) / 255) * full);
      px[i + 2] = Math.round((((x + y + seed) % 256) / 255) * full);
      px[i + 3] = edge >= 3 ? full : Math.round((edge / 3) * full * 0.8);
    }
  return px;
}

interface JobDesign {
  file: string;
  itemNumber: string;
  qty?: number;
  dpi?: number;
  png: Uint8Array;
}
interface Job {
  designs: JobDesign[];
  fillers: { file: string; id: string; name: string; shop?: boolean; customer?: string; png: Uint8Array }[];
  options: BuildOptions;
}

const JOBS: Record<string, Job> = {
  "bands with labels, cuts, fillers and every scaling path": {
    designs: [
      { file: "copy.png", itemNumber: "Acme / copy.png", qty: 3, png: makePng({ w: 140, h: 90, rgba: art(140, 90, 1), dpi: 300 }) },
      { file: "repeat.png", itemNumber: "Acme / repeat.png", qty: 2, png: makePng({ w: 40, h: 30, rgba: art(40, 30, 2), dpi: 150 }) },
      { file: "area.png", itemNumber: "Zoë's Café / area.png", png: makePng({ w: 301, h: 199, rgba: art(301, 199, 3), dpi: 600 }) },
      { file: "cubic.png", itemNumber: "Zoë's Café / cubic.png", qty: 2, dpi: 72, png: makePng({ w: 23, h: 41, rgba: art(23, 41, 4) }) },
      { file: "wide.png", itemNumber: "Beta 10 / wide.png", png: makePng({ w: 560, h: 60, rgba: art(560, 60, 5), dpi: 300 }) },
    ],
    fillers: [
      { file: "dot.png", id: "Shop / dot.png", name: "dot.png", shop: true, png: makePng({ w: 24, h: 24, rgba: art(24, 24, 6), dpi: 300 }) },
    ],
    options: { widthIn: 2, edgeIn: 0.1, gapIn: 0.1, layout: "bands", maxLengthIn: 3, drawCuts: true, drawLabels: true, fillGaps: true, fillerMax: 6, stripDust: true },
  },
  "a 16-bit tight sheet with turns": {
    designs: [
      { file: "deep.png", itemNumber: "A / deep.png", qty: 2, png: makePng({ w: 50, h: 120, rgba: art(50, 120, 7, true), dpi: 200 }) },
      { file: "flat.png", itemNumber: "A / flat.png", qty: 3, png: makePng({ w: 200, h: 40, rgba: art(200, 40, 8), dpi: 300 }) },
    ],
    fillers: [],
    options: { widthIn: 1.2, edgeIn: 0.05, gapIn: 0.05, layout: "tight" },
  },
};

let E: DureRizeveApi;
let dir = "";
beforeAll(async () => {
  E = await loadApi();
  dir = mkdtempSync(join(tmpdir(), "korvu-native-"));
});
afterAll(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe.skipIf(!READY)("native and WebAssembly builds agree", () => {
  it.each(Object.entries(JOBS))("%s", async (name, job) => {
    const jobDir = join(dir, name.replace(/\W+/g, "-"));
    execFileSync("mkdir", ["-p", jobDir]);
    for (const d of [...job.designs, ...job.fillers]) writeFileSync(join(jobDir, d.file), d.png);
    writeFileSync(
      join(jobDir, "job.json"),
      JSON.stringify({
        designs: job.designs.map(({ file, itemNumber, qty, dpi }) => ({ path: file, itemNumber, qty, dpi })),
        fillers: job.fillers.map(({ file, id, name, shop, customer }) => ({ path: file, id, name, shop, customer })),
        options: job.options,
      }),
    );
    const native = JSON.parse(execFileSync(CLI as string, ["build", join(jobDir, "job.json"), join(jobDir, "out")], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }));

    const wasm = await E.build(
      job.designs.map(({ itemNumber, qty, dpi, png }) => ({ itemNumber, qty, dpi, bytes: png })),
      { ...job.options, fillers: job.fillers.map(({ id, name, shop, customer, png }) => ({ id, name, shop, customer, bytes: png })) },
    );

    expect(wasm.warnings).toEqual(native.warnings);
    expect([wasm.depth, wasm.dustCleared]).toEqual([native.depth, native.dustCleared]);
    expect(wasm.sheets.length).toBe(native.sheets.length);
    expect(wasm.sheets.length).toBeGreaterThan(0);
    wasm.sheets.forEach((sheet, i) => {
      const theirs = native.sheets[i];
      expect({ ...sheet, blob: undefined }).toEqual({ ...theirs, file: undefined, blob: undefined });
      const a = readSheetPng(sheet.blob);
      const b = readSheetPng(new Uint8Array(readFileSync(join(jobDir, "out", theirs.file))));
      expect(a.chunks.filter((c) => c.type !== "IDAT").map((c) => [c.type, c.data.toString("hex")])).toEqual(
        b.chunks.filter((c) => c.type !== "IDAT").map((c) => [c.type, c.data.toString("hex")]),
      );
      expect(firstDifference(a.px, b.px)).toBe(-1);
    });
  });
});
