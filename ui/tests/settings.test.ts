import { describe, expect, it } from "vitest";
import { DEFAULTS, settingsJson, settleSettings } from "../src/settings/defaults";
import { defaultFillGaps, migrateSettings } from "../src/settings/migrate";

const LIB = "/Docs/DTF Gang Sheets";
const load = (saved: unknown) => settleSettings(saved, LIB);

describe("migrateSettings", () => {
  it("fills in what older releases never saved, deciding the layout from turn", () => {
    expect(migrateSettings({ turn: false })).toEqual({ turn: false, layoutMode: "upright", filmCostPerFt: "1.20", drawCuts: false, fillerMax: 20 });
    expect(migrateSettings({}).layoutMode).toBe("tight");
    expect(migrateSettings({ turn: true }).layoutMode).toBe("tight");
    expect(migrateSettings({ turn: 0 }).layoutMode).toBe("tight");
  });
  it("keeps every field that is there, null included, except an empty film cost", () => {
    const saved = { layoutMode: "rows", turn: false, drawCuts: null, fillerMax: null, filmCostPerFt: null, extra: 1 };
    const out = migrateSettings(saved);
    expect(out).toEqual({ layoutMode: "rows", turn: false, drawCuts: null, fillerMax: null, filmCostPerFt: "1.20", extra: 1 });
    expect(migrateSettings({ filmCostPerFt: "" }).filmCostPerFt).toBe("1.20");
    expect(saved.filmCostPerFt).toBeNull(); // the input is left alone
  });
  it.each([[null], [[1, 2]], ["text"], [7], [undefined]])("a file that is not an object (%j) migrates as empty", (v) => {
    expect(migrateSettings(v)).toEqual({ layoutMode: "tight", filmCostPerFt: "1.20", drawCuts: false, fillerMax: 20 });
  });
});

describe("defaultFillGaps", () => {
  it.each([
    [{}, true],
    [undefined, true],
    [{ fillGaps: false }, false],
    [{ fillGaps: 0 }, false],
    [{ fillGaps: "" }, false],
    [{ fillGaps: null }, false],
    [{ fillGaps: "no" }, true],
    [{ fillGaps: 1 }, true],
    [{ fillGaps: true }, true],
  ])("%j → %s", (saved, on) => expect(defaultFillGaps(saved)).toBe(on));
});

describe("settings as loaded", () => {
  it("a first start holds every default with the default library", () => {
    expect(load(undefined)).toEqual({ ...DEFAULTS, library: LIB });
  });
  it("an old file with turn false loads Upright and keeps turn", () => {
    const s = load({ turn: false });
    expect([s.layoutMode, s.turn, s.filmCostPerFt, s.drawCuts, s.fillerMax, s.fillGaps]).toEqual(["upright", false, "1.20", false, 20, true]);
    expect(load({ layoutMode: "rows", turn: false }).layoutMode).toBe("rows");
  });
  it.each([
    ["0.05", "1.20"],
    ["abc", "1.20"],
    [2, "2.00"],
    ["12.5", "12.50"],
    ["0.5", "0.50"],
    ["1.005", "1.01"],
    ["3.5 dollars", "3.50"],
    [50, "50.00"],
    [50.01, "1.20"],
    [0.1, "0.10"],
    [null, "1.20"],
  ])("film cost %j loads as %j", (v, want) => expect(load({ filmCostPerFt: v }).filmCostPerFt).toBe(want));
  it.each([
    [501, 20],
    [-1, 20],
    ["35", 35],
    [0, 0],
    [20.9, 20],
    [500, 500],
    [600, 20],
    ["x", 20],
    [null, 20],
  ])("fillerMax %j loads as %j", (v, want) => expect(load({ fillerMax: v }).fillerMax).toBe(want));
  it("keeps a stored off for gap filling and a stored library", () => {
    expect(load({ fillGaps: false }).fillGaps).toBe(false);
    expect(load({ fillGaps: "yes" }).fillGaps).toBe(true);
    expect(load({ library: "/Shared/Lib" }).library).toBe("/Shared/Lib");
    expect(load({ library: "" }).library).toBe(LIB);
  });
  it("carries unknown keys after the known ones, and writes them back", () => {
    const s = load({ futureKey: { a: 1 }, theme: "light" });
    expect(s.futureKey).toEqual({ a: 1 });
    expect(Object.keys(s)).toEqual([...Object.keys(DEFAULTS), "futureKey"]);
    const text = settingsJson(s);
    expect(JSON.parse(text).futureKey).toEqual({ a: 1 });
    expect(text.split("\n")[1]).toBe(`  "library": "${LIB}",`);
    expect(text).toContain('  "lengths": [\n    60,\n    120\n  ],');
  });
  it("does not share the defaults' list between records", () => {
    const a = load(undefined);
    a.lengths.push(200);
    expect(load(undefined).lengths).toEqual([60, 120]);
  });
});
