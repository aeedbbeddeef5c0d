// Backend.buildSheet in the demo: the engine.wasm build fed from the memory
// tree, sheets waiting as hidden files until committed new-only, and the
// stored designs left whole for the next build.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Backend, SheetJob } from "../src/backend/types";
import type { DureRizeveApi } from "../src/engine/api";
import { DEMO_LIB, sheetLibrary } from "./facts-support";
import { loadApi, readSheetPng } from "./engine-support";

const LIB = DEMO_LIB;
const OUT = `${LIB}/Order Sheets`;

let E: DureRizeveApi;
let B: Backend;
beforeAll(async () => {
  E = await loadApi();
});
beforeEach(async () => {
  B = await sheetLibrary(E);
});

const job = (over: Partial<SheetJob> = {}): SheetJob => ({
  folder: OUT,
  designs: [
    { itemNumber: "Acme / red.png", name: "Acme / red.png", qty: 2, path: `${LIB}/Customers/Acme/red.png` },
    { itemNumber: "Beta / blue.png", name: "Beta / blue.png", qty: 1, dpi: 150, path: `${LIB}/Customers/Beta/blue.png` },
  ],
  options: { widthIn: 2, maxLengthIn: 4.5, layout: "rows" },
  ...over,
});

const names = async (p: string) => (await B.listDir(p)).map((e) => e.name).sort();

describe("buildSheet in the demo", () => {
  it("builds from the stored files, reports every step and keeps each sheet as a hidden temporary", async () => {
    const steps: string[] = [];
    const r = await B.buildSheet(job(), (s) => steps.push(s));
    expect(steps).toEqual([
      "Reading red.png (1 of 2)…",
      "Reading blue.png (2 of 2)…",
      "Reading Acme / red.png…",
      "Reading Beta / blue.png…",
      "Fitting 3 transfers…",
      "Writing sheet 1 of 2…",
      "Writing sheet 2 of 2…",
    ]);
    expect(r).toMatchObject({ dpi: 300, depth: 8, warnings: [] });
    expect(r.sheets).toHaveLength(2);
    expect(new Set(r.sheets.map((s) => s.temp)).size).toBe(2);
    for (const s of r.sheets) {
      expect(s).not.toHaveProperty("blob");
      expect(s.temp.startsWith(`${OUT}/.`) && s.temp.endsWith(".part")).toBe(true);
      const png = await B.readBytes(s.temp);
      expect(png.length).toBe(s.size);
      expect([readSheetPng(png).w, readSheetPng(png).h]).toEqual([s.widthPx, s.heightPx]);
    }

    // The designs are still whole: a second build of the same order works.
    expect((await B.readBytes(`${LIB}/Customers/Acme/red.png`)).length).toBeGreaterThan(100);
    expect((await B.buildSheet(job(), () => undefined)).sheets).toHaveLength(2);
  });

  it("commits new-only, and discarding leaves only what was committed", async () => {
    const a = await B.buildSheet(job(), () => undefined);
    const b = await B.buildSheet(job(), () => undefined);
    const target = `${OUT}/GS-1-1of2.png`;
    const made = await B.readBytes(a.sheets[0].temp);
    await B.commitSheet(a.sheets[0].temp, target);
    expect(await B.readBytes(target)).toEqual(made);
    await expect(B.commitSheet(b.sheets[0].temp, target)).rejects.toThrow(`exists:${target} is already there`);
    expect(await B.exists(b.sheets[0].temp)).toBe(false);
    await expect(B.commitSheet(`${LIB}/Customers/Acme/red.png`, `${OUT}/x.png`)).rejects.toThrow(/^Not a sheet being saved/);
    await B.discardSheets([a.sheets[1].temp, b.sheets[1].temp, target, `${LIB}/Customers/Acme/red.png`]);
    expect(await names(OUT)).toEqual(["GS-1-1of2.png"]);
    expect(await B.exists(`${LIB}/Customers/Acme/red.png`)).toBe(true);
  });

  it("fails with the engine's or the reader's text and writes nothing; an unreadable filler is only a warning", async () => {
    await expect(B.buildSheet(job({ options: { widthIn: 2, maxLengthIn: 1 } }), () => undefined)).rejects.toThrow(
      /it does not fit on a 1 in long sheet/,
    );
    const gone = job();
    gone.designs[1].path = `${LIB}/Customers/Beta/gone.png`;
    await expect(B.buildSheet(gone, () => undefined)).rejects.toThrow(`Can't read ${LIB}/Customers/Beta/gone.png`);
    expect(await B.exists(OUT)).toBe(false);

    const r = await B.buildSheet(
      job({
        fillers: [{ id: "Shop / dot.png", name: "dot.png", shop: true, path: `${LIB}/Customers/Shop/dot.png` }],
        options: { widthIn: 2, maxLengthIn: 4.5, layout: "rows", fillGaps: true },
      }),
      () => undefined,
    );
    expect(r.warnings).toEqual(["Shop / dot.png could not be read, so it was not used as a filler."]);
  });
});
