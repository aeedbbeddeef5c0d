// Sheet creation against the demo's storage bridge and engine.wasm: the
// names it claims, the record it writes, what a failure leaves behind, the
// hot folder's numbered copies and the taking off of the made copies.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Backend } from "../src/backend/types";
import type { DureRizeveApi } from "../src/engine/api";
import { makeOrderSheet, takeOff, type CreateJob } from "../src/app/create-sheet";
import type { DesignFacts } from "../src/app/facts";
import { madeLine, sizeLine } from "../src/app/result-dialog";
import { claimName, copyToHotFolder, sheetFileNames, sheetFileOf, stamp } from "../src/app/sheet-names";
import { recordText, type OrderRecord } from "../src/app/sheet-record";
import type { SheetItem } from "../src/app/state";
import { defaultSettings, type Settings } from "../src/settings/defaults";
import { DEMO_LIB, sheetLibrary } from "./facts-support";
import { loadApi, makePng, readSheetPng, solid } from "./engine-support";

const LIB = DEMO_LIB;
const OUT = `${LIB}/Order Sheets`;
const HOT = "/RIP/hot";
const NOW = new Date(2024, 0, 31, 9, 5, 7);
const STAMP = "20240131-090507";

let E: DureRizeveApi;
let B: Backend;
beforeAll(async () => {
  E = await loadApi();
});
beforeEach(async () => {
  B = await sheetLibrary(E);
  await B.writeBytes(`${LIB}/Customers/Shop/dot.png`, makePng({ w: 30, h: 30, rgba: solid(30, 30, [250, 200, 0, 255]), dpi: 300 }));
});

const ITEMS: SheetItem[] = [
  { customer: "Acme", file: "red.png", qty: 2 },
  { customer: "Beta", file: "blue.png", qty: 1 },
];
const settings = (over: Partial<Settings> = {}): Settings => ({
  ...defaultSettings(),
  widthIn: 2,
  lengthIn: 0,
  edgeIn: 0,
  gapIn: 0.1,
  fillGaps: false,
  layoutMode: "rows",
  ...over,
});
const DOT = { customer: "Shop", file: "dot.png", wIn: 0.1, hIn: 0.1, info: { v: 3, size: 0, modified: 0, dpi: 300, filler: true, shopFiller: true } as DesignFacts };

const job = (over: Partial<CreateJob> = {}): CreateJob => ({
  backend: B,
  items: ITEMS,
  name: "",
  settings: settings(),
  mode: "rows",
  ordersDir: OUT,
  customerDir: (c) => `${LIB}/Customers/${c}`,
  dpiSet: (c) => (c === "Beta" ? 150 : undefined),
  fillers: [],
  onStep: () => undefined,
  now: () => NOW,
  ...over,
});

const names = async (p: string) => ((await B.exists(p)) ? (await B.listDir(p)).map((e) => e.name).sort() : []);
const stored = async (name: string): Promise<OrderRecord> => JSON.parse((await B.readText(`${OUT}/${name}.json`)) ?? "null");

describe("names", () => {
  it("stamps local time and names one or several sheet files", () => {
    expect(stamp(NOW)).toBe(STAMP);
    expect(stamp(new Date(2025, 11, 3, 23, 59, 0))).toBe("20251203-235900");
    expect(sheetFileNames("Order", 1)).toEqual(["Order.png"]);
    expect(sheetFileNames(`GS-${STAMP}`, 2)).toEqual([`GS-${STAMP}-1of2.png`, `GS-${STAMP}-2of2.png`]);
  });

  it.each([
    { why: "free", taken: [], sheets: 1, refused: [], want: "Order" },
    { why: "record there", taken: ["order.json"], sheets: 1, refused: [], want: "Order-2" },
    { why: "a sheet file there, any case", taken: ["order.png"], sheets: 1, refused: [], want: "Order-2" },
    { why: "one of two sheet files there", taken: ["order-2of2.png"], sheets: 2, refused: [], want: "Order-2" },
    { why: "a one-sheet name does not block two sheets", taken: ["order.png"], sheets: 2, refused: [], want: "Order" },
    { why: "claimed elsewhere meanwhile", taken: [], sheets: 1, refused: ["Order"], want: "Order-2" },
    { why: "counting goes on across refusals", taken: ["order-2.json"], sheets: 1, refused: ["Order", "Order-3"], want: "Order-4" },
  ])("claims $want when $why", async ({ taken, sheets, refused, want }) => {
    const tried: string[] = [];
    const got = await claimName("Order", sheets, new Set(taken), async (name) => {
      tried.push(name);
      if (refused.includes(name)) throw new Error(`exists:${name}.json is already there`);
    });
    expect(got).toBe(want);
    expect(tried).toEqual([...refused, want]);
  });

  it("ends on a write failure that is not a taken name", async () => {
    await expect(claimName("Order", 1, new Set(), async () => Promise.reject(new Error("Disk full")))).rejects.toThrow("Disk full");
  });

  it.each(["notes.txt", ".hidden.png", "../x.json", "a/.b.png", "", "png"])("sheetPath refuses %j", (file) => {
    expect(() => sheetFileOf(file)).toThrow("This record names a file that is not a gang sheet PNG.");
  });
  it.each([
    ["a/b/c.png", "c.png"],
    ["..\\..\\Order.PNG", "Order.PNG"],
    ["GS-1-1of2.png", "GS-1-1of2.png"],
  ])("sheetPath takes %j as %j", (file, want) => expect(sheetFileOf(file)).toBe(want));
});

describe("hot folder copies", () => {
  const send = (files: string[]) =>
    copyToHotFolder(
      files.map((file) => ({ from: `${OUT}/${file}`, file })),
      (f) => `${HOT}/${f}`,
      (a, b) => B.copyFile(a, b),
    );

  it("never replaces: the same order twice leaves numbered copies, counted anew per sheet", async () => {
    await B.writeBytes(`${OUT}/GS-1-1of2.png`, new Uint8Array([1]));
    await B.writeBytes(`${OUT}/GS-1-2of2.png`, new Uint8Array([2]));
    await B.makeDir(HOT);
    expect(await send(["GS-1-1of2.png", "GS-1-2of2.png"])).toEqual(["GS-1-1of2.png", "GS-1-2of2.png"]);
    await B.writeBytes(`${HOT}/GS-1-1of2.png`, new Uint8Array([9]), false);
    expect(await send(["GS-1-1of2.png", "GS-1-2of2.png"])).toEqual(["GS-1-1of2 (2).png", "GS-1-2of2 (2).png"]);
    expect(await send(["GS-1-1of2.png"])).toEqual(["GS-1-1of2 (3).png"]);
    expect(Array.from(await B.readBytes(`${HOT}/GS-1-1of2.png`))).toEqual([9]);
  });

  it("stops at another failure and keeps what was copied", async () => {
    await B.writeBytes(`${OUT}/a.png`, new Uint8Array([1]));
    await B.makeDir(HOT);
    await expect(send(["a.png", "gone.png"])).rejects.toThrow();
    expect(await names(HOT)).toEqual(["a.png"]);
  });
});

describe("creating an order sheet", () => {
  it("names an unnamed sheet GS-<stamp>, writes the record in its field order with one space, and the sheet", async () => {
    const steps: string[] = [];
    const r = await makeOrderSheet(job({ items: [{ customer: "Acme", file: "red.png", qty: 1 }], onStep: (s) => steps.push(s) }));
    expect(await names(OUT)).toEqual([`GS-${STAMP}.json`, `GS-${STAMP}.png`]);
    expect(steps.slice(-2)).toEqual(["Saving…", `Saving GS-${STAMP}.png…`]);
    const text = await B.readText(`${OUT}/GS-${STAMP}.json`);
    expect(text).toBe(recordText(r.record));
    expect(text).toContain('\n "name": ');
    const rec = await stored(`GS-${STAMP}`);
    expect(Object.keys(rec)).toEqual(["name", "created", "dpi", "depth", "layoutMode", "fillGaps", "fillerCount", "settings", "items", "sheets"]);
    expect(Object.keys(rec.settings)).toEqual(["widthIn", "lengthIn", "padToLength", "edgeIn", "gapIn", "trim", "turn", "stripDust", "layoutMode", "fillGaps"]);
    expect(Object.keys(rec.sheets[0])).toEqual(["file", "widthIn", "lengthIn", "transfers", "fillerCount", "fillers", "fill", "mb", "pieces"]);
    expect(Object.keys(rec.sheets[0].pieces[0])).toEqual(["customer", "file", "x", "y", "w", "h", "turned"]);
    expect(rec).toMatchObject({ name: `GS-${STAMP}`, created: NOW.toISOString(), dpi: 300, depth: 8, layoutMode: "rows", fillerCount: 0 });
    expect(rec.settings).toMatchObject({ widthIn: 2, lengthIn: 0, turn: false, layoutMode: "rows", fillGaps: false });
    const png = readSheetPng(await B.readBytes(`${OUT}/GS-${STAMP}.png`));
    expect(rec.sheets[0]).toMatchObject({ file: `GS-${STAMP}.png`, widthIn: png.w / 300, lengthIn: png.h / 300, transfers: 1 });
    expect(rec.sheets[0].pieces).toEqual([{ customer: "Acme", file: "red.png", x: 0, y: 0, w: 300, h: 600, turned: false }]);
    expect(rec.sheets[0].fill).toBe(Math.round(((300 * 600) / (png.w * png.h)) * 100));
  });

  it.each([
    { why: "a name of unusable characters is no name", name: ' /:*? ', present: [], want: [`GS-${STAMP}.json`, `GS-${STAMP}.png`] },
    { why: "the name is taken by a sheet file in another case", name: "order", present: ["Order.PNG"], want: ["Order.PNG", "order-2.json", "order-2.png"] },
    { why: "the record name is taken", name: "Order", present: ["Order.json"], want: ["Order-2.json", "Order-2.png", "Order.json"] },
  ])("moves on when $why", async ({ name, present, want }) => {
    for (const f of present) await B.writeText(`${OUT}/${f}`, "x");
    await makeOrderSheet(job({ name, items: [{ customer: "Acme", file: "red.png", qty: 1 }] }));
    expect(await names(OUT)).toEqual(want);
  });

  it("names the sheet by the name typed while it was being built", async () => {
    let typed = "First";
    const r = await makeOrderSheet(
      job({
        name: () => typed,
        items: [{ customer: "Acme", file: "red.png", qty: 1 }],
        onStep: (s) => {
          if (s.startsWith("Reading")) typed = "Renamed";
        },
      }),
    );
    expect(r.record.name).toBe("Renamed");
    expect(await names(OUT)).toEqual(["Renamed.json", "Renamed.png"]);
  });

  it("gives a second creation of the same name -2, and two sheets their kofn names", async () => {
    const lengthy = job({ name: "Order", settings: settings({ lengthIn: 3 }) });
    await makeOrderSheet(lengthy);
    const second = await makeOrderSheet(lengthy);
    expect(second.record.name).toBe("Order-2");
    expect(await names(OUT)).toEqual(["Order-1of2.png", "Order-2-1of2.png", "Order-2-2of2.png", "Order-2.json", "Order-2of2.png", "Order.json"]);
    expect(second.record.sheets.map((s) => s.transfers).reduce((a, b) => a + b)).toBe(3);
  });

  it("never lets two creations at once on one folder overwrite each other", async () => {
    const made = await Promise.all([1, 2, 3].map(() => makeOrderSheet(job({ name: "Order", settings: settings({ lengthIn: 3 }) }))));
    expect(made.map((r) => r.record.name).sort()).toEqual(["Order", "Order-2", "Order-3"]);
    for (const r of made) expect((await stored(r.record.name)).sheets.map((s) => s.file)).toEqual(r.record.sheets.map((s) => s.file));
    expect((await names(OUT)).length).toBe(9);
  });

  it("counts Gap Fillers per sheet and in all, never among the pieces", async () => {
    const r = await makeOrderSheet(job({ settings: settings({ lengthIn: 3, fillGaps: true }), fillers: [DOT] }));
    const rec = await stored(r.record.name);
    const perSheet = rec.sheets.map((s) => s.fillerCount);
    expect(perSheet.reduce((a, b) => a + b, 0)).toBeGreaterThan(0);
    expect(rec.fillerCount).toBe(perSheet.reduce((a, b) => a + b, 0));
    for (const s of rec.sheets) {
      expect(s.fillers.reduce((n, f) => n + f.count, 0)).toBe(s.fillerCount);
      if (s.fillerCount) expect(s.fillers[0].name).toBe("Shop / dot.png");
      expect(s.pieces.length).toBe(s.transfers);
      expect(s.pieces.every((p) => p.customer !== "Shop")).toBe(true);
    }
    expect(rec.sheets.flatMap((s) => s.pieces.map((p) => p.file)).sort()).toEqual(["blue.png", "red.png", "red.png"]);
  });

  it("writes nothing when the engine refuses", async () => {
    await expect(makeOrderSheet(job({ settings: settings({ lengthIn: 1 }) }))).rejects.toThrow(/does not fit/);
    expect(await names(OUT)).toEqual([]);
  });

  it("keeps the record but no sheet file or temporary when a sheet name turns out taken", async () => {
    const racing: Backend = {
      ...B,
      commitSheet: async (temp, path) => {
        await B.writeText(path, "there first");
        return B.commitSheet(temp, path);
      },
    };
    await expect(makeOrderSheet(job({ backend: racing, name: "Order", settings: settings({ lengthIn: 3 }) }))).rejects.toThrow(/^exists:/);
    expect(await names(OUT)).toEqual(["Order-1of2.png", "Order.json"]);
    expect(await B.readText(`${OUT}/Order-1of2.png`)).toBe("there first");
  });
});

describe("after a creation", () => {
  it.each([
    {
      why: "copies added meanwhile stay",
      sheet: [{ customer: "Acme", file: "red.png", qty: 5 }, { customer: "Beta", file: "blue.png", qty: 1 }, { customer: "Cat", file: "new.png", qty: 2 }],
      want: [{ customer: "Acme", file: "red.png", qty: 3 }, { customer: "Cat", file: "new.png", qty: 2 }],
      empty: false,
    },
    { why: "all made", sheet: [{ customer: "Acme", file: "red.png", qty: 2 }, { customer: "Beta", file: "blue.png", qty: 1 }], want: [], empty: true },
    { why: "an item lowered meanwhile goes", sheet: [{ customer: "Acme", file: "red.png", qty: 1 }], want: [], empty: true },
  ])("takes the made copies off: $why", ({ sheet, want, empty }) => {
    const items = sheet.map((it) => ({ ...it }));
    expect(takeOff(items, ITEMS)).toBe(empty);
    expect(items).toEqual(want);
  });

  it.each([
    { sheets: [{ transfers: 1, fillerCount: 0, widthIn: 22, lengthIn: 10 }], line: "✅ 1 transfer on one sheet", size: "22 in wide · 10 in in all" },
    {
      sheets: [
        { transfers: 3, fillerCount: 1, widthIn: 22, lengthIn: 60 },
        { transfers: 2, fillerCount: 0, widthIn: 22, lengthIn: 12.5 },
      ],
      line: "✅ 5 transfers and 1 filler on 2 sheets",
      size: "22 in wide · 72.5 in (6 ft) in all",
    },
  ])("reports $line", ({ sheets, line, size }) => {
    const r = { dpi: 300, sheets } as unknown as OrderRecord;
    expect(madeLine(r)).toBe(line);
    expect(sizeLine(r)).toBe(`${size} · sheet file on a 300 DPI grid · designs keep their own resolution · transparent background`);
  });
});
