// Design facts under Node: the header reader, the facts of real PNGs through
// the demo storage and engine.wasm, freshness, the marks a rewrite keeps,
// thumbnails, the merging save, and the words and checks read from facts.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { memoryBackend, type DemoInspector } from "../src/backend/memory";
import type { DureRizeveApi } from "../src/engine/api";
import { pngHeader } from "../src/design/png-header";
import { ensureInfo, ensureInfos, infoOf, loadMeta, markMeta, readMetaFile, saveMeta, INFO_V, type DesignFacts } from "../src/app/facts";
import { artWidthPx, designProblem, dpiLevel, dpiOf, printSize } from "../src/app/design-checks";
import { S } from "../src/app/state";
import { defaultSettings } from "../src/settings/defaults";
import { loadApi, makePng, solid } from "./engine-support";
import { boxedPng, nodeThumb, physUnitZero, quietShell, TRANSPARENT } from "./facts-support";

const LIB = "/Demo Library";
const DIR = `${LIB}/Customers/Acme`;
const FACTS = `${DIR}/.designs.json`;
const NO_DPI = "No DPI saved in the file — set its print width";

let E: DureRizeveApi;
let inspected: string[]; // the files inspected, in order
let inspector: DemoInspector;

beforeAll(async () => {
  E = await loadApi();
  globalThis.DureRizeve = E;
});

beforeEach(() => {
  inspected = [];
  inspector = {
    inspect: (bytes, name) => (inspected.push(name), E.inspect(bytes, name)),
    makeThumb: nodeThumb(E),
  };
  globalThis.Backend = memoryBackend(quietShell(), inspector);
  S.paths = { defaultLibrary: LIB, config: "/Config", sep: "/" };
  S.settings = { ...defaultSettings(), library: LIB };
  S.meta = {};
  S.metaDirty = {};
  S.thumbs.clear();
});

const B = () => globalThis.Backend;
async function put(file: string, bytes: Uint8Array) {
  await B().writeBytes(`${DIR}/${file}`, bytes);
  const entry = (await B().listDir(DIR)).find((e) => e.name === file)!;
  return { file, size: entry.size, modified: entry.modified };
}
async function facts(entry: { file: string; size: number; modified: number }) {
  const changed = { yes: false };
  const f = await ensureInfo("Acme", entry, changed);
  return { f, changed: changed.yes };
}

const red = (w = 40, h = 30, dpi: number | undefined = 300) => makePng({ w, h, rgba: solid(w, h, [200, 10, 10, 255], 5), dpi });

describe("pngHeader", () => {
  const grey = makePng({ w: 4, h: 2, rgba: new Uint8Array(8 * 2).fill(128), colorType: 4, iccp: Uint8Array.of(65, 0, 0, 1, 2) });
  const noHeader = Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 0, 73, 69, 78, 68, 0, 0, 0, 0);
  it.each([
    ["pHYs of 11811 pixels a metre", red(), { w: 40, h: 30, dpi: 300, depth: 8, ct: 6, color: true, icc: null }],
    ["pHYs with an unknown unit", physUnitZero(red()), { dpi: null }],
    ["no pHYs, an sRGB chunk", makePng({ w: 3, h: 3, rgba: solid(3, 3, [1, 2, 3, 255]), srgb: true }), { dpi: null, srgb: true }],
    ["grey with an iCCP chunk: the profile is dropped", grey, { color: false, ct: 4, icc: null }],
    ["16-bit", makePng({ w: 2, h: 2, rgba: new Uint16Array(16).fill(65535) }), { depth: 16 }],
  ])("%s", (_name, bytes, want) => {
    expect(pngHeader(bytes)).toMatchObject(want);
  });

  it("reads a head of the file cut inside the image data", () => {
    const big = red(300, 300);
    expect(pngHeader(big.subarray(0, 80))).toMatchObject({ w: 300, h: 300, dpi: 300 });
  });

  it.each([
    ["not a PNG", Uint8Array.of(1, 2, 3), "not a PNG file"],
    ["the signature alone", Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10), "no image header"],
    ["IEND before any IHDR", noHeader, "no image header"],
  ])("%s fails with its text", (_name, bytes, text) => {
    expect(() => pngHeader(bytes)).toThrow(new Error(text));
  });

  it("gives the engine what it needs for an untagged grey profile", async () => {
    const head = pngHeader(makePng({ w: 2, h: 1, rgba: Uint8Array.of(9, 255, 9, 255), colorType: 4, iccp: Uint8Array.of(65, 0, 0, 1) }));
    expect(await E.profile(head)).toEqual({ kind: "none", space: "GRAY", name: "no profile", srgbLike: true, key: "srgb" });
  });
});

describe("ensureInfo on real PNGs", () => {
  it("reads a design once: facts in their field order, thumbnail written, fresh the next time", async () => {
    const entry = await put("logo.png", red());
    const first = await facts(entry);
    expect(first.changed).toBe(true);
    expect(Object.keys(first.f)).toEqual(["v", "size", "modified", "w", "h", "dpi", "depth", "profile", "trim", "halo", "softPct", "exact", "tscale"]);
    expect(first.f).toMatchObject({ v: INFO_V, size: entry.size, modified: entry.modified, w: 40, h: 30, dpi: 300, depth: 8, trim: { x: 5, y: 5, w: 30, h: 20 }, exact: true, tscale: 1 });
    expect(first.f.profile).toEqual({ kind: "none", space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" });
    expect(pngHeader(await B().readBytes(`${DIR}/.thumbs/logo.png`))).toMatchObject({ w: 40, h: 30 });
    expect(S.metaDirty.Acme).toEqual(new Set(["logo.png"]));

    const again = await facts(entry);
    expect(again).toEqual({ f: first.f, changed: false });
    expect(inspected).toEqual(["logo.png"]);
  });

  it.each([
    ["pHYs in pixels a metre", red(), { dpi: 300 }, ""],
    ["pHYs with unit 0", physUnitZero(red()), { dpi: null }, NO_DPI],
    [
      "grey with an iCCP chunk",
      makePng({ w: 6, h: 6, rgba: new Uint8Array(72).map((_, i) => (i % 2 ? 255 : 70)), colorType: 4, iccp: Uint8Array.of(65, 0, 0, 1), dpi: 150 }),
      { dpi: 150, profile: { kind: "none", space: "GRAY", name: "no profile", srgbLike: true, key: "srgb" } },
      "",
    ],
  ])("%s", async (_name, bytes, want, problem) => {
    const { f } = await facts(await put("a.png", bytes));
    expect(f).toMatchObject(want);
    expect(designProblem(f)).toBe(problem);
  });

  it("a design over the decode limit gets no exact box and no halo figures, and its box from the thumbnail", async () => {
    const art = { x: 1000, y: 600, w: 6000, h: 4800 };
    const { f } = await facts(await put("huge.png", boxedPng(8000, 6000, art)));
    expect(f).not.toHaveProperty("exact");
    expect(f).not.toHaveProperty("halo");
    expect(f).not.toHaveProperty("softPct");
    expect(f.tscale).toBe(0.05);
    // Each thumbnail pixel covers 20 design pixels: the box holds the art, within one of them.
    const t = f.trim!;
    expect(t.x).toBeLessThanOrEqual(art.x);
    expect(t.y).toBeLessThanOrEqual(art.y);
    expect(t.x + t.w).toBeGreaterThanOrEqual(art.x + art.w);
    expect(t.y + t.h).toBeGreaterThanOrEqual(art.y + art.h);
    expect(t.w - art.w).toBeLessThanOrEqual(40);
    expect(t.h - art.h).toBeLessThanOrEqual(40);
    expect(pngHeader(await B().readBytes(`${DIR}/.thumbs/huge.png`))).toMatchObject({ w: 400, h: 300 });
  });

  it("a fully transparent design carries its error and is read again every time", async () => {
    const entry = await put("clear.png", makePng({ w: 8, h: 8, rgba: new Uint8Array(256), dpi: 300 }));
    const first = await facts(entry);
    expect(first.f).toMatchObject({ error: TRANSPARENT, trim: null, exact: true });
    expect(designProblem(first.f)).toBe(TRANSPARENT);
    const second = await facts(entry);
    expect(second.changed).toBe(true);
    expect(inspected).toEqual(["clear.png", "clear.png"]);
  });

  it.each([
    ["not a PNG", Uint8Array.of(1, 2, 3, 4), "not a PNG file"],
    ["no IHDR", Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10), "no image header"],
  ])("%s: its text as the error, no picture", async (_name, bytes, text) => {
    const { f } = await facts(await put("bad.png", bytes));
    expect(f).toEqual({ v: INFO_V, size: bytes.length, modified: expect.any(Number), error: text });
    expect(await B().exists(`${DIR}/.thumbs/bad.png`)).toBe(false);
  });

  it("a file that can't be read answers with the read failure as its error", async () => {
    expect(await B().inspectDesign(`${DIR}/gone.png`, `${DIR}/.thumbs/gone.png`)).toEqual({ error: `Can't read ${DIR}/gone.png` });
  });

  it("a thumbnail that can't be made leaves the design usable, marked noThumb, and fresh without its file", async () => {
    inspector.makeThumb = async () => {
      throw new Error("The image could not be shown");
    };
    const entry = await put("logo.png", red());
    const { f } = await facts(entry);
    expect(f).toMatchObject({ noThumb: true, exact: true, trim: { x: 5, y: 5, w: 30, h: 20 } });
    expect(f).not.toHaveProperty("tscale");
    expect(designProblem(f)).toBe("");
    expect((await facts(entry)).changed).toBe(false);
  });

  it("a changed file is read again and keeps its print width and Gap Filler mark; an unmarked filler is dropped", async () => {
    const entry = await put("logo.png", red());
    const { f } = await facts(entry);
    Object.assign(f, { dpiSet: 150, filler: true, shopFiller: false });
    const changedEntry = await put("logo.png", red(50, 30));
    const next = await facts(changedEntry);
    expect(next.changed).toBe(true);
    expect(Object.keys(next.f).slice(0, 5)).toEqual(["v", "size", "modified", "dpiSet", "filler"]);
    expect(next.f).toMatchObject({ dpiSet: 150, filler: true, w: 50 });
    expect(next.f).not.toHaveProperty("shopFiller");
  });

  it("facts of an older version are read again", async () => {
    const entry = await put("logo.png", red());
    const { f } = await facts(entry);
    f.v = 2;
    expect((await facts(entry)).f.v).toBe(INFO_V);
    expect(inspected).toHaveLength(2);
  });

  it("a deleted thumbnail is rebuilt", async () => {
    const entry = await put("logo.png", red());
    await facts(entry);
    await B().remove(`${DIR}/.thumbs/logo.png`, LIB);
    const next = await facts(entry);
    expect(next.changed).toBe(true);
    expect(await B().exists(`${DIR}/.thumbs/logo.png`)).toBe(true);
  });
});

describe("the facts file", () => {
  const onDisk = async () => JSON.parse((await B().readText(FACTS))!) as { files: Record<string, DesignFacts> };
  const base = { v: INFO_V, size: 1, modified: 1 };

  it.each([
    ["missing", null],
    ["not JSON", "{"],
    ["an array", "[1]"],
    ["files not an object", '{"files": [1], "note": "x"}'],
  ])("%s counts as no facts", async (_name, text) => {
    if (text !== null) await B().writeText(FACTS, text);
    const meta = await readMetaFile("Acme");
    expect(meta.files).toEqual({});
  });

  it("keeps other top-level members and is written with 1-space indentation", async () => {
    await B().writeText(FACTS, JSON.stringify({ note: "kept", files: { "a.png": base } }));
    await loadMeta("Acme");
    S.meta.Acme.files["b.png"] = { ...base, dpiSet: 300 };
    markMeta("Acme", "b.png");
    await saveMeta("Acme");
    const text = (await B().readText(FACTS))!;
    const want = { files: { "a.png": base, "b.png": { ...base, dpiSet: 300 } }, note: "kept" };
    expect(text).toBe(JSON.stringify(want, null, 1));
    expect(S.metaDirty.Acme).toBeUndefined();
  });

  it("two computers' print widths on different designs both survive", async () => {
    await B().writeText(FACTS, JSON.stringify({ files: { "a.png": base, "b.png": base, "c.png": base } }));
    await loadMeta("Acme"); // this computer reads the file…
    // …another computer sets b's width and saves…
    await B().writeText(FACTS, JSON.stringify({ files: { "a.png": base, "b.png": { ...base, dpiSet: 150 }, "c.png": base } }));
    // …and this one sets a's width, forgets c, and saves.
    S.meta.Acme.files["a.png"] = { ...base, dpiSet: 300 };
    delete S.meta.Acme.files["c.png"];
    markMeta("Acme", "a.png");
    markMeta("Acme", "c.png");
    await saveMeta("Acme");
    expect((await onDisk()).files).toEqual({ "a.png": { ...base, dpiSet: 300 }, "b.png": { ...base, dpiSet: 150 } });
    expect(infoOf("Acme", "b.png")).toMatchObject({ dpiSet: 150 }); // the other computer's change is known here now
  });

  it("a failed write reaches the caller", async () => {
    globalThis.Backend = Object.assign(memoryBackend(quietShell(), inspector), {
      writeText: () => Promise.reject(new Error("Can't write /x: disk full")),
    });
    markMeta("Acme", "a.png");
    await expect(saveMeta("Acme")).rejects.toThrow("Can't write /x: disk full");
  });
});

describe("a facts pass over several designs", () => {
  async function designs(n: number) {
    const out = [];
    for (let i = 0; i < n; i++) out.push(await put(`d${i}.png`, red(20 + i, 20)));
    return out;
  }

  it("asks for several at once, never more than the limit, reports each and saves once", async () => {
    const entries = await designs(7);
    let inFlight = 0, most = 0;
    const inspect = inspector.inspect;
    inspector.inspect = async (bytes, name) => {
      most = Math.max(most, ++inFlight);
      await new Promise((r) => setTimeout(r, 5));
      try {
        return await inspect(bytes, name);
      } finally {
        inFlight--;
      }
    };
    const reported: string[] = [];
    const result = await ensureInfos("Acme", entries, { limit: 3, onFacts: (e, _f, replaced) => replaced && reported.push(e.file) });
    expect(result).toEqual({ changed: true, stopped: false });
    expect(most).toBe(3);
    expect(reported.sort()).toEqual(entries.map((e) => e.file).sort());
    expect(Object.keys((await readMetaFile("Acme")).files).sort()).toEqual(reported);
    expect(S.metaDirty.Acme).toBeUndefined();

    expect(await ensureInfos("Acme", entries)).toEqual({ changed: false, stopped: false });
  });

  it("looks at the thumbnails with one listing per pass, inspecting again only a design whose thumbnail is gone", async () => {
    const entries = await designs(5);
    await ensureInfos("Acme", entries);
    await B().remove(`${DIR}/.thumbs/d2.png`, LIB);
    const mem = globalThis.Backend;
    const calls: string[] = [];
    globalThis.Backend = {
      ...mem,
      exists: (p) => (calls.push(`exists ${p}`), mem.exists(p)),
      listDir: (p) => (calls.push(`list ${p}`), mem.listDir(p)),
    };
    inspected = [];
    expect(await ensureInfos("Acme", entries)).toEqual({ changed: true, stopped: false });
    expect(calls).toEqual([`list ${DIR}/.thumbs`]);
    expect(inspected).toEqual(["d2.png"]);
    expect(await B().exists(`${DIR}/.thumbs/d2.png`)).toBe(true);

    // A listing that fails reads as no thumbnails: every design is made again.
    globalThis.Backend = { ...mem, listDir: () => Promise.reject(new Error("Can't read")) };
    inspected = [];
    await ensureInfos("Acme", entries);
    expect(inspected.sort()).toEqual(entries.map((e) => e.file));
  });

  it("stops when another customer was opened, saving nothing and keeping the changes marked", async () => {
    const entries = await designs(6);
    let current = true;
    const result = await ensureInfos("Acme", entries, {
      limit: 2,
      stillCurrent: () => current,
      onFacts: () => (current = false),
    });
    expect(result).toEqual({ changed: true, stopped: true });
    expect(inspected.length).toBeLessThan(6);
    expect(S.metaDirty.Acme.size).toBe(inspected.length);
    expect(await B().exists(FACTS)).toBe(false);
  });

  it("reports a failed save as a value", async () => {
    const entries = await designs(1);
    const mem = globalThis.Backend;
    globalThis.Backend = { ...mem, writeText: () => Promise.reject(new Error("Can't write: read-only")) };
    const result = await ensureInfos("Acme", entries);
    expect(result).toMatchObject({ changed: true, stopped: false });
    expect(String(result.saveError)).toContain("read-only");
  });
});

describe("words and checks read from facts", () => {
  const cmyk = { kind: "icc", space: "CMYK", name: "Coated FOGRA39", srgbLike: false, key: "CMYK|coated fogra39" } as const;
  const facts = (extra: Partial<DesignFacts>): DesignFacts => ({ v: INFO_V, size: 1, modified: 1, w: 600, h: 300, ...extra });

  it.each([
    ["no facts", null, "Not read yet"],
    ["an error before a missing DPI", facts({ error: "x.png: unsupported PNG type", dpi: null }), "x.png: unsupported PNG type"],
    ["no DPI before a CMYK profile", facts({ dpi: null, profile: cmyk }), NO_DPI],
    [
      "a CMYK profile, named It",
      facts({ dpi: 300, profile: cmyk }),
      "It is tagged with a CMYK colour profile (Coated FOGRA39). Re-save it as RGB with the sRGB profile, then add it again.",
    ],
    ["a print width stands in for the file's DPI", facts({ dpi: null, dpiSet: 150 }), ""],
  ])("%s", (_name, f, text) => {
    expect(designProblem(f)).toBe(text);
  });

  it("asks the engine's profile check once per distinct profile, each profile answered in its own words", () => {
    const srgb = { kind: "none", space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" } as const;
    const lab = { kind: "icc", space: "Lab ", name: "Lab D50", srgbLike: false, key: "Lab |lab d50" } as const;
    const asked: unknown[] = [];
    const counting = (): DureRizeveApi => ({
      ...E,
      profileProblems: (entries) => {
        asked.push(...entries);
        return E.profileProblems(entries);
      },
    });
    const order = [cmyk, srgb, lab, cmyk, srgb, lab, { ...cmyk }];
    const direct = order.map((p) => E.profileProblems([["It", p]])[0] ?? "");
    try {
      globalThis.DureRizeve = counting();
      expect(order.map((p) => designProblem(facts({ dpi: 300, profile: p })))).toEqual(direct);
      expect(asked).toHaveLength(3);
      // Another engine is asked afresh.
      globalThis.DureRizeve = counting();
      expect(designProblem(facts({ dpi: 300, profile: cmyk }))).toBe(direct[0]);
      expect(asked).toHaveLength(4);
    } finally {
      globalThis.DureRizeve = E;
    }
    expect(direct[0]).not.toBe("");
    expect(direct[1]).toBe("");
    expect(direct[2]).not.toBe(direct[0]);
  });

  it.each([
    [299.6, "ok", "300 DPI ✓"],
    [150, "soft", "⚠ 150 DPI — may print soft"],
    [149.4, "low", "⚠ 149 DPI — low resolution, likely blurry"],
  ])("dpiLevel %s with the shop minimum 150", (dpi, kind, text) => {
    expect(dpiLevel(dpi)).toEqual({ kind, text });
  });

  it("dpiLevel follows the shop's minimum", () => {
    S.settings!.minDpi = 200;
    expect(dpiLevel(180).kind).toBe("low");
  });

  it("sizes come from the trim box while trimming is on, else from the whole image", () => {
    const f = facts({ dpi: 300, dpiSet: 150, trim: { x: 10, y: 10, w: 300, h: 150 } });
    expect(dpiOf(f)).toBe(150);
    expect([artWidthPx(f), printSize(f)]).toEqual([300, { w: 2, h: 1 }]);
    S.settings!.trim = false;
    expect([artWidthPx(f), printSize(f)]).toEqual([600, { w: 4, h: 2 }]);
    expect(printSize(facts({ dpi: null }))).toBeNull();
  });
});
