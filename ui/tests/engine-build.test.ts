// The sheet build through DureRizeve on engine.wasm: progress texts, the
// written sheets read back without the engine, failures and warnings.
import { beforeAll, describe, expect, it } from "vitest";
import { loadApi, loadEngine, makePng, readSheetPng, solid } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";

let E: DureRizeveApi;
beforeAll(async () => {
  E = await loadApi();
});

const red = () => makePng({ w: 300, h: 600, rgba: solid(300, 600, [200, 10, 10, 255], 5), dpi: 300 });
// 60 × 40 at 150 DPI without a pHYs chunk: the app supplies the DPI.
const blue = () => makePng({ w: 60, h: 40, rgba: solid(60, 40, [10, 20, 240, 255]) });

describe("build", () => {
  it("splits a job over two sheets, reports each step in order and writes readable PNGs", async () => {
    const steps: string[] = [];
    const designs = [
      { itemNumber: "Acme / red.png", bytes: red(), qty: 2 },
      { itemNumber: "Beta / blue.png", bytes: blue(), dpi: 150 },
    ];
    const r = await E.build(designs, { widthIn: 2, maxLengthIn: 4.5, layout: "rows", onStep: (s) => steps.push(s) });
    expect(steps).toEqual([
      "Reading Acme / red.png…",
      "Reading Beta / blue.png…",
      "Fitting 3 transfers…",
      "Writing sheet 1 of 2…",
      "Writing sheet 2 of 2…",
    ]);
    expect(r).toMatchObject({ dpi: 300, depth: 8, warnings: [], dustCleared: 0 });
    expect(r.designs).toEqual([
      { itemNumber: "Acme / red.png", w: 290, h: 590, dpi: 300, scale: 1, qty: 2 },
      { itemNumber: "Beta / blue.png", w: 120, h: 80, dpi: 150, scale: 1, qty: 1 },
    ]);
    expect(r.sheets).toHaveLength(2);
    for (const sheet of r.sheets) {
      const png = readSheetPng(sheet.blob);
      expect(png.chunks.map((c) => c.type)).toEqual(["IHDR", "pHYs", "sRGB", ...png.chunks.slice(3, -1).map(() => "IDAT"), "IEND"]);
      expect([png.w, png.h, png.depth, png.colorType]).toEqual([sheet.widthPx, sheet.heightPx, 8, 6]);
      expect(png.chunks[1].data.readUInt32BE(0)).toBe(11811);
      expect(sheet.widthIn).toBe(2);
      // Every piece shows its design's colour at its corners, and the margin is clear.
      for (const p of sheet.pieces) {
        const colour = p.itemNumber.startsWith("Acme") ? [200, 10, 10, 255] : [10, 20, 240, 255];
        for (const [x, y] of [[p.x, p.y], [p.x + p.w - 1, p.y + p.h - 1]]) {
          const i = (y * png.w + x) * 4;
          expect([...png.px.subarray(i, i + 4)]).toEqual(colour);
        }
      }
      expect([...png.px.subarray(0, 4)]).toEqual([0, 0, 0, 0]);
    }
    expect(r.sheets.flatMap((s) => s.pieces.map((p) => p.itemNumber)).sort()).toEqual([
      "Acme / red.png",
      "Acme / red.png",
      "Beta / blue.png",
    ]);
    // The caller keeps its bytes.
    expect(designs[0].bytes.length).toBeGreaterThan(0);
  });

  it("lets go of the designs' bytes with dropBytes, and only then", async () => {
    const keep = [{ itemNumber: "A / r.png", bytes: red() as Uint8Array | null }];
    const drop = [{ itemNumber: "A / r.png", bytes: red() as Uint8Array | null }];
    const a = await E.build(keep);
    const b = await E.build(drop, { dropBytes: true });
    expect([keep[0].bytes?.length, drop[0].bytes]).toEqual([red().length, null]);
    expect(b.sheets[0].blob).toEqual(a.sheets[0].blob);
  });

  it("fails with every unreadable design, one per line", async () => {
    const bad = new Uint8Array([1, 2, 3]);
    await expect(
      E.build([
        { itemNumber: "A / 1.png", bytes: bad },
        { itemNumber: "B / 2.png", name: "B / two", bytes: bad },
      ]),
    ).rejects.toThrow(/^A \/ 1\.png: not a PNG file\nB \/ two: not a PNG file$/);
  });

  it.each([
    [[], "Nothing to put on the sheet."],
    [[{ itemNumber: "A / clear.png", bytes: makePng({ w: 4, h: 4, rgba: new Uint8Array(64), dpi: 300 }) }], "A / clear.png is completely transparent"],
    [[{ itemNumber: "A / b.png", bytes: blue() }], "A / b.png has no DPI saved in it. Set its print width. Korvu does not guess or add detail."],
  ])("fails on %# with its text", async (designs, text) => {
    await expect(E.build(designs)).rejects.toThrow(text);
  });

  it("returns the warnings that did not stop the sheet, and places fillers", async () => {
    const filler = makePng({ w: 30, h: 30, rgba: solid(30, 30, [0, 200, 0, 255]), dpi: 300 });
    const r = await E.build([{ itemNumber: "Acme / red.png", bytes: red() }], {
      widthIn: 4,
      minDpi: 400,
      fillGaps: true,
      fillers: [
        { id: "Shop / dot.png", name: "dot.png", bytes: filler, shop: true },
        { id: "Shop / gone.png", name: "gone.png", bytes: null },
      ],
      fillerMax: 3,
    });
    expect(r.warnings).toEqual([
      "Acme / red.png is 300 DPI at this size, under 400. It may print blurry. Korvu does not add detail.",
      "dot.png is 300 DPI at this size, under 400. It may print blurry. Korvu does not add detail.",
      "gone.png could not be read, so it was not used as a filler.",
    ]);
    expect(r.sheets[0].fillerCount).toBe(3);
    expect(r.sheets[0].pieces.filter((p) => p.filler).map((p) => p.itemNumber)).toEqual(Array(3).fill("Shop / dot.png"));
  });

  it("writes a 16-bit sheet as 16-bit samples, widening 8-bit art", async () => {
    const deep = makePng({ w: 2, h: 2, rgba: new Uint16Array(16).fill(0x4000), dpi: 300 });
    const r = await E.build([
      { itemNumber: "A / red.png", bytes: red() },
      { itemNumber: "A / deep.png", bytes: deep },
    ]);
    expect(r.depth).toBe(16);
    const png = readSheetPng(r.sheets[0].blob);
    const p = r.sheets[0].pieces.find((q) => q.itemNumber === "A / red.png")!;
    const i = (p.y * png.w + p.x) * 4;
    expect([...png.px.subarray(i, i + 4)]).toEqual([200 * 257, 10 * 257, 10 * 257, 65535]);
  });
});

describe("memory", () => {
  it("streams a sheet out of the module as it is compressed instead of holding it", async () => {
    // Noise does not compress, so the sheet's PNG is about as large as its
    // pixels; a fresh instance shows this build's memory alone.
    let seed = 7;
    const noise = Uint8Array.from({ length: 300 * 300 * 4 }, (_, i) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return i % 4 === 3 ? 255 : seed >>> 24;
    });
    const { E: fresh, engine } = await loadEngine();
    const r = await fresh.build([{ itemNumber: "A / noise.png", bytes: makePng({ w: 300, h: 300, rgba: noise, dpi: 300 }), qty: 120 }], {
      widthIn: 1,
      edgeIn: 0,
      gapIn: 0,
      maxLengthIn: 120,
    });
    const sheet = r.sheets[0];
    expect([r.sheets.length, sheet.widthPx, sheet.heightPx]).toEqual([1, 300, 36000]);
    // Holding the PNG would take at least its size (36 MB) besides the raw
    // batch; streamed, the module needs the batch and one piece at a time.
    expect(engine.ex.memory.buffer.byteLength).toBeLessThan(sheet.blob.length);
    const png = sheet.blob;
    expect([...png.subarray(12, 24)]).toEqual([73, 72, 68, 82, 0, 0, 1, 44, 0, 0, 140, 160]);
  }, 60_000);
});
