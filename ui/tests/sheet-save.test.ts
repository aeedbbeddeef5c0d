import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryBackend } from "../src/backend/memory";
import { quietShell } from "./facts-support";
import { S } from "../src/app/state";
import { loadSettings, saveSettings, saveSheetNow, saveSheetSoon, sheetFrom, sheetSavePending } from "../src/app/store";

let writes: string[];
beforeEach(() => {
  const B = memoryBackend(quietShell());
  writes = [];
  const write = B.writeText.bind(B);
  B.writeText = (path, text, newOnly) => (writes.push(`${path} ${text}`), write(path, text, newOnly));
  globalThis.Backend = B;
  S.paths = null;
  S.settings = null;
});
afterEach(() => vi.useRealTimers());

describe("saving the sheet", () => {
  it("writes one compact file 400 ms after the last of a burst of changes", async () => {
    vi.useFakeTimers();
    await loadSettings();
    for (let q = 1; q <= 10; q++) {
      S.sheet.items = [{ customer: "Acme", file: "logo.png", qty: q }];
      saveSheetSoon();
      vi.advanceTimersByTime(399);
    }
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual(['/Config/current-sheet.json {"items":[{"customer":"Acme","file":"logo.png","qty":10}],"name":""}']);
    expect(sheetSavePending()).toBe(false);
  });

  it("saves at once when the window goes away and leaves no second write behind", async () => {
    vi.useFakeTimers();
    await loadSettings();
    S.sheet.name = "Rush";
    saveSheetSoon();
    vi.advanceTimersByTime(100);
    expect(sheetSavePending()).toBe(true);
    await saveSheetNow();
    vi.advanceTimersByTime(1000);
    expect(writes).toHaveLength(1);
    expect(await globalThis.Backend.readText("/Config/current-sheet.json")).toBe('{"items":[],"name":"Rush"}');
  });

  it("does nothing before the app folders are known", async () => {
    await saveSheetNow();
    await saveSettings();
    expect(writes).toEqual([]);
  });
});

describe("loading settings and the saved sheet", () => {
  it("reads both files back as they were saved, with unknown keys kept", async () => {
    const B = globalThis.Backend;
    await B.writeText("/Config/settings.json", JSON.stringify({ turn: false, oldKey: "kept", library: "/Shop" }));
    await B.writeText("/Config/current-sheet.json", '{"items":[{"customer":"A","file":"x.png","qty":3}],"name":"N"}');
    await loadSettings();
    expect(S.settings).toMatchObject({ layoutMode: "upright", turn: false, oldKey: "kept", library: "/Shop" });
    expect(S.sheet).toEqual({ items: [{ customer: "A", file: "x.png", qty: 3 }], name: "N" });
    await saveSettings();
    expect(JSON.parse((await B.readText("/Config/settings.json"))!).oldKey).toBe("kept");
  });

  it.each(["[", "null", "[1,2]", '"text"'])("a current-sheet.json holding %s starts empty", async (text) => {
    await globalThis.Backend.writeText("/Config/current-sheet.json", text);
    await globalThis.Backend.writeText("/Config/settings.json", "{broken");
    await loadSettings();
    expect(S.sheet).toEqual({ items: [], name: "" });
    expect(S.settings?.library).toBe("/Demo Library");
  });

  it("drops sheet items of the wrong shape instead of trusting them", () => {
    expect(sheetFrom({ items: "nope", name: 5 })).toEqual({ items: [], name: "" });
    expect(sheetFrom({ items: [{ customer: "A", file: "a.png", qty: "4" }, { customer: 1, file: "b.png", qty: 1 }, null, { customer: "B", file: "c.png", qty: 0 }] }).items).toEqual([
      { customer: "A", file: "a.png", qty: 4 },
      { customer: "B", file: "c.png", qty: 1 },
    ]);
  });
});
