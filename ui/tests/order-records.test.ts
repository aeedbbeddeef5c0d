import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { loadRecord, newestFirst, readRecord, tidyRecord, type OrderRecord } from "../src/app/order-records";
import { hotName, NO_HOT_FOLDER, NOT_A_SHEET, openAll, sendToHotFolder, sheetPath } from "../src/app/order-files";
import { customersLine, itemsOf, summaryLine } from "../src/app/history";
import { memoryBackend } from "../src/backend/memory";
import type { Backend } from "../src/backend/types";
import { S } from "../src/app/state";
import { defaultSettings } from "../src/settings/defaults";

const ORDERS = "/Demo Library/Order Sheets";
const HOT = "/Hot";

describe("tidyRecord", () => {
  it.each([
    ["3", 3],
    [3.9, 3],
    [0, 1],
    [-2, 1],
    ["x", 1],
    ["", 1],
    [null, 1],
    [true, 1],
    [Infinity, 1],
    [" 7 ", 7],
    [{ n: 5 }, 1],
  ])("qty %j loads %j copies", (qty, want) => {
    expect(tidyRecord({ items: [{ customer: "Acme", file: "a.png", qty }] }).items[0].qty).toBe(want);
  });

  it.each([
    [undefined, 300],
    [0, 300],
    ["0", 300],
    ["600", 600],
    ["junk", 300],
    [72, 72],
  ])("dpi %j counts as %j", (dpi, want) => {
    expect(tidyRecord({ dpi }).dpi).toBe(want);
  });

  it.each([
    [true, true],
    [1, true],
    [-1, true],
    ["yes", true],
    [false, false],
    [0, false],
    ["", false],
    [null, false],
    [NaN, false],
    [undefined, false],
  ])("turned %j is %j", (turned, want) => {
    expect(tidyRecord({ sheets: [{ pieces: [{ turned }] }] }).sheets[0].pieces[0].turned).toBe(want);
  });

  it.each([null, 7, "text", [1, 2], undefined])("a value that is not an object (%j) is an empty record", (v) => {
    expect(tidyRecord(v)).toEqual({ name: "", created: "", dpi: 300, depth: 0, settings: {}, items: [], sheets: [] });
  });

  it("keeps only the expected fields, numbers as numbers and junk as defaults", () => {
    const r = tidyRecord({
      name: 42,
      created: null,
      depth: "16",
      extra: "<script>",
      settings: { trim: true, widthIn: "22" },
      items: [null, { customer: "Acme", file: "a.png", qty: 2, price: 9 }, 5],
      sheets: [
        {
          file: "GS-1.png",
          widthIn: "22",
          lengthIn: true,
          transfers: "x",
          fillerCount: {},
          fill: Infinity,
          mb: "1.5",
          pieces: [undefined, { customer: "Acme", file: "a.png", x: "10", y: null, w: 5, h: [], turned: 1 }],
          secret: 1,
        },
        null,
      ],
    });
    expect(r).toEqual({
      name: "42",
      created: "",
      dpi: 300,
      depth: 16,
      settings: { trim: true, widthIn: "22" },
      items: [
        { customer: "", file: "", qty: 1 },
        { customer: "Acme", file: "a.png", qty: 2 },
        { customer: "", file: "", qty: 1 },
      ],
      sheets: [
        {
          file: "GS-1.png",
          widthIn: 22,
          lengthIn: 1,
          transfers: 0,
          fillerCount: 0,
          fill: 0,
          mb: 1.5,
          pieces: [
            { customer: "", file: "", x: 0, y: 0, w: 0, h: 0, turned: false },
            { customer: "Acme", file: "a.png", x: 10, y: 0, w: 5, h: 0, turned: true },
          ],
        },
        { file: "", widthIn: 0, lengthIn: 0, transfers: 0, fillerCount: 0, fill: 0, mb: 0, pieces: [] },
      ],
    });
  });

  it("copies the settings, so changing the tidied record leaves the parsed one alone", () => {
    const parsed = { settings: { trim: true } };
    tidyRecord(parsed).settings.trim = false;
    expect(parsed.settings.trim).toBe(true);
  });
});

const rec = (over: Partial<OrderRecord>): OrderRecord => ({ ...tidyRecord({}), ...over });
const sheet = (over: Partial<OrderRecord["sheets"][number]>) => ({ ...tidyRecord({ sheets: [{}] }).sheets[0], ...over });

describe("the history's lines", () => {
  it("orders records newest first, those without a real moment last", () => {
    const list = ["2024-01-31T14:25:01.123Z", "", "2025-06-01T08:00:00.000Z", "soon", "2024-02-01T00:00:00.000Z"].map((created) =>
      rec({ created }),
    );
    expect(list.sort(newestFirst).map((r) => r.created)).toEqual([
      "2025-06-01T08:00:00.000Z",
      "2024-02-01T00:00:00.000Z",
      "2024-01-31T14:25:01.123Z",
      "soon",
      "",
    ]);
  });

  it.each([
    [[sheet({ transfers: 1, widthIn: 22, lengthIn: 10.5 })], "1 transfer · 22 × 10.5 in"],
    [[sheet({ transfers: 12, fillerCount: 1, widthIn: 22, lengthIn: 30 })], "12 transfers · 1 filler · 22 × 30 in"],
    [
      [sheet({ transfers: 5, fillerCount: 2, widthIn: 22.5, lengthIn: 100 }), sheet({ transfers: 3, fillerCount: 1, lengthIn: 20.333 })],
      "8 transfers · 3 fillers · 2 sheets · 22.5 × 120.33 in",
    ],
  ])("counts and sizes: %#", (sheets, tail) => {
    expect(summaryLine(rec({ created: "", sheets }))).toBe(`Date unknown · ${tail}`);
  });

  it("names each customer once, in item order", () => {
    const r = tidyRecord({ items: [{ customer: "Bo" }, { customer: "Acme" }, { customer: "Bo" }, {}] });
    expect(customersLine(r)).toBe("Bo, Acme");
  });

  it("loads a design named twice as two items, in the record's order", () => {
    const r = tidyRecord({ items: [{ customer: "A", file: "x.png", qty: 2 }, { customer: "B", file: "x.png", qty: "3" }, { customer: "A", file: "x.png", qty: 4 }] });
    expect(itemsOf(r)).toEqual([
      { customer: "A", file: "x.png", qty: 2 },
      { customer: "B", file: "x.png", qty: 3 },
      { customer: "A", file: "x.png", qty: 4 },
    ]);
  });

  it.each([["../Elsewhere"], [".."], ["."], ["a/b"], ["a\\..\\..\\b"], ["/abs"], [""], [null]])(
    "leaves out an item whose customer %j is a path or empty, never letting it reach a folder other than its own",
    (customer) => {
      const r = tidyRecord({ items: [{ customer, file: "x.png", qty: 1 }, { customer: "A", file: "../y.png", qty: 2 }] });
      expect(itemsOf(r)).toEqual([{ customer: "A", file: "../y.png", qty: 2 }]);
    },
  );
});

describe("record files", () => {
  let B: Backend;
  const shown: Uint8Array[] = [];
  beforeEach(async () => {
    shown.length = 0;
    B = memoryBackend({
      prompt: () => null,
      notice: () => undefined,
      showPng: (b) => void shown.push(b),
      choosePngs: async () => [],
      listenDrops: () => undefined,
      listenWindow: () => undefined,
    });
    globalThis.Backend = B;
    S.paths = await B.paths();
    S.settings = { ...defaultSettings(), hotFolder: HOT };
    await B.makeDir(ORDERS);
    await B.makeDir(HOT);
  });
  afterEach(() => {
    S.settings = null;
  });

  it.each([
    ["GS-1.png", `${ORDERS}/GS-1.png`],
    ["a/b/c.png", `${ORDERS}/c.png`],
    ["..\\x\\Order.PNG", `${ORDERS}/Order.PNG`],
  ])("sheetPath(%j) is %j", (file, want) => {
    expect(sheetPath(file)).toBe(want);
  });

  it.each(["notes.txt", ".hidden.png", "../x.json", "", "dir/"])("sheetPath refuses %j", (file) => {
    expect(() => sheetPath(file)).toThrow(NOT_A_SHEET);
  });

  it.each([null, ""])("loadRecord of a missing or empty file (%j) fails with its message", async (stored) => {
    if (stored !== null) await B.writeText(`${ORDERS}/GS-1.json`, stored);
    await expect(loadRecord("../elsewhere/GS-1")).rejects.toThrow("GS-1 is no longer in the Order Sheets folder.");
  });

  it("loadRecord reads only inside Order Sheets and fails on text that is not JSON", async () => {
    await B.writeText("/Demo Library/GS-1.json", '{"name":"outside"}');
    await B.writeText(`${ORDERS}/GS-1.json`, '{"name":"inside","items":[{"qty":"3"}]}');
    const r = await loadRecord("../GS-1");
    expect([r.name, r.items[0].qty]).toEqual(["inside", 3]);
    await B.writeText(`${ORDERS}/GS-2.json`, "{not json");
    await expect(loadRecord("GS-2")).rejects.toThrow(SyntaxError);
  });

  it("readRecord reads a listed file by its own name and calls it by the given one", async () => {
    await B.writeText(`${ORDERS}/Team.JSON`, '{"sheets":[{}]}');
    expect((await readRecord("Team.JSON", "Team")).sheets).toHaveLength(1);
    await expect(readRecord("a/Team.json", "Team")).rejects.toThrow("Team is no longer in the Order Sheets folder.");
  });

  it.each([
    ["GS-1.png", 1, "GS-1.png"],
    ["GS-1.png", 2, "GS-1 (2).png"],
    ["Order-1of2.PNG", 3, "Order-1of2 (3).png"],
    ["a/b.png", 2, "b (2).png"],
  ])("hotName(%j, %j) is %j", (file, m, want) => {
    expect(hotName(file, m)).toBe(want);
  });

  it("sends a sheet twice as <stem>.png and <stem> (2).png, numbering each sheet anew and replacing nothing", async () => {
    const r = tidyRecord({ sheets: [{ file: "GS-1-1of2.png" }, { file: "GS-1-2of2.png" }] });
    await B.writeBytes(`${ORDERS}/GS-1-1of2.png`, new Uint8Array([1]));
    await B.writeBytes(`${ORDERS}/GS-1-2of2.png`, new Uint8Array([2]));
    await B.writeBytes(`${HOT}/GS-1-1of2 (2).png`, new Uint8Array([9]));
    await sendToHotFolder(r);
    await sendToHotFolder(r);
    const names = (await B.listDir(HOT)).map((e) => e.name).sort();
    expect(names).toEqual(["GS-1-1of2 (2).png", "GS-1-1of2 (3).png", "GS-1-1of2.png", "GS-1-2of2 (2).png", "GS-1-2of2.png"]);
    expect([...(await B.readBytes(`${HOT}/GS-1-1of2 (2).png`))]).toEqual([9]);
  });

  it("stops at a failed copy, keeping the sheets already sent, and refuses without a hot folder", async () => {
    await B.writeBytes(`${ORDERS}/a.png`, new Uint8Array([1]));
    const r = tidyRecord({ sheets: [{ file: "a.png" }, { file: "gone.png" }, { file: "c.png" }] });
    await expect(sendToHotFolder(r)).rejects.toThrow(/gone\.png/);
    expect((await B.listDir(HOT)).map((e) => e.name)).toEqual(["a.png"]);
    await expect(sendToHotFolder(tidyRecord({ sheets: [{ file: "x.txt" }] }))).rejects.toThrow(NOT_A_SHEET);
    S.settings = { ...defaultSettings(), hotFolder: "" };
    await expect(sendToHotFolder(r)).rejects.toThrow(NO_HOT_FOLDER);
  });

  it("openAll opens every sheet in order and stops at a refused name", async () => {
    await B.writeBytes(`${ORDERS}/a.png`, new Uint8Array([1]));
    await B.writeBytes(`${ORDERS}/b.png`, new Uint8Array([2]));
    await openAll(tidyRecord({ sheets: [{ file: "b.png" }, { file: "a.png" }] }));
    expect(shown.map((b) => b[0])).toEqual([2, 1]);
    await expect(openAll(tidyRecord({ sheets: [{ file: "a.png" }, { file: "../x.json" }, { file: "b.png" }] }))).rejects.toThrow(NOT_A_SHEET);
    expect(shown.map((b) => b[0])).toEqual([2, 1, 1]);
  });
});
