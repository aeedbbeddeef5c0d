// The preview shows what will be written: the plan, made from design facts
// alone, must put every copy and every Gap Filler exactly where the sheet
// build puts them for the same files and settings, in every mode: the
// build of engine.wasm, and the native one of korvu-cli.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { loadApi, makePng, nativeCli, solid } from "./engine-support";
import { context, factsOfPng } from "./plan-support";
import type { DureRizeveApi } from "../src/engine/api";
import type { BuildOptions, DesignInput, FillerInput } from "../src/engine/types";
import type { DesignFacts } from "../src/app/facts";
import { planSheetIn, type Plan } from "../src/app/plan";
import type { SheetItem } from "../src/app/state";
import type { LayoutMode, Settings } from "../src/settings/defaults";
import { defaultSettings } from "../src/settings/defaults";

let E: DureRizeveApi;
let dir = "";
beforeAll(async () => {
  E = await loadApi();
  dir = mkdtempSync(join(tmpdir(), "korvu-plan-"));
});
afterAll(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// The native build is compared too wherever a korvu-cli that builds is at hand.
const CLI = nativeCli();
if (!CLI) console.warn("plan-build: native comparison skipped, no korvu-cli that builds sheets");

interface File {
  customer: string;
  file: string;
  bytes: Uint8Array;
  more?: Partial<DesignFacts>;
}

// Designs with transparent borders (so trimming matters), at 300, 150 and
// 120 DPI, one without a DPI of its own (set in the app), and fillers of
// two customers, one of them a shop filler and one not square (so it turns).
const FILES = (): File[] => [
  { customer: "Acme", file: "logo.png", bytes: makePng({ w: 240, h: 180, rgba: solid(240, 180, [200, 10, 10, 255], 10), dpi: 300 }) },
  { customer: "Acme", file: "small.png", bytes: makePng({ w: 60, h: 40, rgba: solid(60, 40, [10, 20, 240, 255]), dpi: 150 }) },
  { customer: "Beta", file: "tall.png", bytes: makePng({ w: 90, h: 330, rgba: solid(90, 330, [10, 200, 20, 255], 3), dpi: 120 }) },
  { customer: "Beta", file: "nodpi.png", bytes: makePng({ w: 100, h: 70, rgba: solid(100, 70, [90, 90, 0, 255], 4) }), more: { dpiSet: 200 } },
  {
    customer: "Shop",
    file: "star.png",
    bytes: makePng({ w: 40, h: 40, rgba: solid(40, 40, [250, 200, 0, 255], 2), dpi: 300 }),
    more: { filler: true, shopFiller: true },
  },
  { customer: "Acme", file: "dot.png", bytes: makePng({ w: 30, h: 55, rgba: solid(30, 55, [0, 0, 0, 255]), dpi: 300 }), more: { filler: true } },
];

const ITEMS: SheetItem[] = [
  { customer: "Acme", file: "logo.png", qty: 5 },
  { customer: "Beta", file: "tall.png", qty: 3 },
  { customer: "Acme", file: "small.png", qty: 9 },
  { customer: "Beta", file: "nodpi.png", qty: 4 },
];

/** The build inputs sheet creation hands the engine for these items and settings. */
function buildInputs(files: File[], meta: Record<string, { files: Record<string, DesignFacts> }>, s: Settings): [DesignInput[], BuildOptions] {
  const bytesOf = (customer: string, file: string) => files.find((f) => f.customer === customer && f.file === file)!.bytes;
  const designs = ITEMS.map((it) => ({
    itemNumber: `${it.customer} / ${it.file}`,
    name: `${it.customer} / ${it.file}`,
    bytes: bytesOf(it.customer, it.file),
    qty: it.qty,
    dpi: meta[it.customer].files[it.file].dpiSet,
    customer: it.customer,
  }));
  const fillers: FillerInput[] = files
    .filter((f) => f.more?.filler)
    .map((f) => ({ id: `${f.customer} / ${f.file}`, name: f.file, bytes: f.bytes, customer: f.customer, shop: !!f.more?.shopFiller }));
  const options: BuildOptions = {
    widthIn: s.widthIn,
    edgeIn: s.edgeIn,
    gapIn: s.gapIn,
    trim: s.trim,
    layout: s.layoutMode,
    minDpi: s.minDpi,
    maxLengthIn: s.lengthIn || null,
    padToLength: s.padToLength,
    stripDust: s.stripDust,
    fillGaps: s.fillGaps,
    fillers,
    fillerMax: s.fillerMax,
  };
  return [designs, options];
}

type Piece = [string, number, number, number, number, boolean, boolean];
interface WrittenPieces {
  widthPx: number;
  heightPx: number;
  pieces: { itemNumber: string; x: number; y: number; w: number; h: number; turned: boolean; filler: boolean }[];
}
// The writer takes the pieces top to bottom; the plan keeps the layout's
// order. Where each copy lands is what must agree, so both are compared in
// one order: top edge, then left edge.
const inPlaceOrder = (pieces: Piece[]) => [...pieces].sort((a, b) => a[2] - b[2] || a[1] - b[1]);

const planned = (plan: Plan) =>
  plan.sheets.map((s) => ({
    size: [s.W, s.H],
    pieces: inPlaceOrder(
      s.placed.map((c): Piece => {
        const who = c.row ? c.row.item : c.filler;
        return [`${who.customer} / ${who.file}`, c.x, c.y, c.w, c.h, c.turned, !!c.filler];
      }),
    ),
  }));

const written = (sheets: WrittenPieces[]) =>
  sheets.map((s) => ({
    size: [s.widthPx, s.heightPx],
    pieces: inPlaceOrder(s.pieces.map((p): Piece => [p.itemNumber, p.x, p.y, p.w, p.h, p.turned, p.filler])),
  }));

/** The same job through korvu-cli build: the files on disk, a job file naming them. */
function buildNatively(name: string, files: File[], designs: DesignInput[], options: BuildOptions): { sheets: WrittenPieces[] } {
  const jobDir = join(dir, name);
  const pathOf = (key: string) => key.replace(/\W+/g, "_");
  execFileSync("mkdir", ["-p", jobDir]);
  for (const f of files) writeFileSync(join(jobDir, pathOf(`${f.customer} / ${f.file}`)), f.bytes);
  const job = {
    designs: designs.map(({ itemNumber, name, qty, dpi, customer }) => ({ path: pathOf(itemNumber), itemNumber, name, qty, dpi, customer })),
    fillers: (options.fillers ?? []).map(({ id, name, shop, customer }) => ({ path: pathOf(id), id, name, shop, customer })),
    options: { ...options, fillers: undefined },
  };
  writeFileSync(join(jobDir, "job.json"), JSON.stringify(job));
  const out = execFileSync(CLI as string, ["build", join(jobDir, "job.json"), join(jobDir, "out")], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  return JSON.parse(out);
}

describe("the plan matches the built sheet", () => {
  const MODES: LayoutMode[] = ["tight", "rows", "bands", "upright"];
  const CASES: [string, Partial<Settings>][] = [
    ["one sheet", { widthIn: 4, lengthIn: 0 }],
    ["split over fixed-length sheets, padded", { widthIn: 4, lengthIn: 3.5, padToLength: true }],
    ["split, not padded, trimming off, wider gaps", { widthIn: 4.5, lengthIn: 3.5, padToLength: false, trim: false, gapIn: 0.1, edgeIn: 0.2 }],
    ["no gap filling", { widthIn: 3, fillGaps: false }],
  ];

  it.each(MODES.flatMap((mode) => CASES.map(([name, s]) => [mode, name, s] as const)))("%s, %s", async (mode, caseName, overrides) => {
    const files = FILES();
    const meta: Record<string, { files: Record<string, DesignFacts> }> = {};
    for (const f of files) {
      meta[f.customer] ??= { files: {} };
      meta[f.customer].files[f.file] = await factsOfPng(E, f.bytes, f.more);
    }
    const settings = { ...defaultSettings(), fillerMax: 6, ...overrides, layoutMode: mode };
    const plan = planSheetIn(context(E, ITEMS, meta, settings));
    expect(plan.problems).toEqual([]);

    const [designs, options] = buildInputs(files, meta, settings);
    const built = await E.build(designs, options);
    expect(planned(plan)).toEqual(written(built.sheets));
    if (CLI) expect(planned(plan)).toEqual(written(buildNatively(`${mode}-${caseName.replace(/\W+/g, "-")}`, files, designs, options).sheets));
    // The cases must show what they claim: turns, splits and fillers.
    const all = plan.sheets.flatMap((s) => s.placed);
    if (settings.lengthIn) expect(plan.sheets.length).toBeGreaterThan(1);
    if (settings.fillGaps) expect(plan.fillerCount).toBeGreaterThan(0);
    if (mode === "tight" && settings.lengthIn === 0 && settings.fillGaps) expect(all.some((c) => c.turned)).toBe(true);
  });
});
