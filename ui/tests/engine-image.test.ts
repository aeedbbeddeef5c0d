// Decoded images through DureRizeve on engine.wasm: the PNG reader's record
// as the page sees it (8-bit samples in a Uint8Array, 16-bit in a
// Uint16Array), trim, dust and alpha statistics on it, and profile summaries.
import { beforeAll, describe, expect, it } from "vitest";
import { crc32, deflateSync } from "node:zlib";
import { loadApi, makePng } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";
import type { DecodedImage as Img } from "../src/engine/types";

let E: DureRizeveApi;
beforeAll(async () => {
  E = await loadApi();
});

// An 8- or 16-bit RGBA image record of w × h whose alphas are given per pixel.
function alphaImage(w: number, h: number, alphas: number[], depth: 8 | 16 = 8): Img {
  const px = depth === 16 ? new Uint16Array(w * h * 4) : new Uint8Array(w * h * 4);
  alphas.forEach((a, i) => px.set([9, 9, 9, a], i * 4));
  return { w, h, depth, px, dpi: 300, icc: null, srgb: false, color: true };
}

// A minimal ICC profile: header with its colour space, one "desc" tag of
// ICC version 2 holding `name`.
function iccProfile(space: string, name: string): Uint8Array {
  const desc = Buffer.alloc(12 + name.length + 1 + 80);
  desc.write("desc", 0, "latin1");
  desc.writeUInt32BE(name.length + 1, 8);
  desc.write(name, 12, "latin1");
  const p = Buffer.alloc(144 + desc.length);
  p.writeUInt32BE(p.length, 0);
  p.write(space, 16, "latin1");
  p.writeUInt32BE(1, 128);
  p.write("desc", 132, "latin1");
  p.writeUInt32BE(144, 136);
  p.writeUInt32BE(desc.length, 140);
  desc.copy(p, 144);
  return p;
}

function iccp(keyword: string, profile: Uint8Array): Uint8Array {
  return new Uint8Array(Buffer.concat([Buffer.from(keyword + "\0\0", "latin1"), deflateSync(profile)]));
}

// The file with its IDAT data replaced.
function withIdat(file: Uint8Array, data: Uint8Array): Uint8Array {
  const b = Buffer.from(file);
  const at = b.indexOf("IDAT") - 4;
  const n = b.readUInt32BE(at);
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write("IDAT", 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return new Uint8Array(Buffer.concat([b.subarray(0, at), head, data, crc, b.subarray(at + 12 + n)]));
}

// An RGBA 2 × 2 file whose scan lines are `len` zero bytes, the first filter byte set to `filter`.
function withRaw(file: Uint8Array, len: number, filter = 0): Uint8Array {
  const raw = new Uint8Array(len);
  raw[0] = filter;
  return withIdat(file, deflateSync(raw));
}

// A 1 × 1 file whose header claims w × h: the size hint of the inflater must
// not turn into gigabytes of memory.
function claiming(w: number, h: number): Uint8Array {
  const b = Buffer.from(makePng({ w: 1, h: 1, rgba: new Uint8Array(4) }));
  b.writeUInt32BE(w, 16);
  b.writeUInt32BE(h, 20);
  b.writeUInt32BE(crc32(b.subarray(12, 29)), 29);
  return new Uint8Array(b);
}

describe("decode", () => {
  it("reads an 8-bit RGBA file into the image record", async () => {
    const rgba = Uint8Array.from({ length: 3 * 2 * 4 }, (_, i) => (i * 37) & 0xff);
    const img = await E.decode(makePng({ w: 3, h: 2, rgba, dpi: 150, srgb: true }), "a.png");
    expect(img).toMatchObject({ w: 3, h: 2, depth: 8, dpi: 150, icc: null, srgb: true, color: true });
    expect(img.px).toBeInstanceOf(Uint8Array);
    expect([...img.px]).toEqual([...rgba]);
  });

  it("keeps 16-bit samples in a Uint16Array, opaque at 65535", async () => {
    const rgb = Uint16Array.from([0x1234, 0xabcd, 0xffff, 0, 1, 0x8000]);
    const img = await E.decode(makePng({ w: 2, h: 1, rgba: rgb, colorType: 2 }), "deep.png");
    expect(img.depth).toBe(16);
    expect(img.px).toBeInstanceOf(Uint16Array);
    expect([...img.px]).toEqual([0x1234, 0xabcd, 0xffff, 65535, 0, 1, 0x8000, 65535]);
    expect(img.dpi).toBeNull();
  });

  it("drops a grey file's profile and marks it as not colour", async () => {
    const grey = Uint8Array.from([0, 128, 255, 7]);
    const file = makePng({ w: 2, h: 2, rgba: grey, colorType: 0, iccp: iccp("x", iccProfile("GRAY", "Grey")) });
    const img = await E.decode(file, "g.png");
    expect(img).toMatchObject({ color: false, icc: null });
    expect([...img.px.subarray(4, 8)]).toEqual([128, 128, 128, 255]);
  });

  it.each([
    ["a file shorter than the signature", new Uint8Array([137, 80, 78]), "Shop / a.png: not a PNG file"],
    [
      "a signature with no header",
      new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130]),
      "Shop / a.png: no image header",
    ],
    ["image data one byte short", withRaw(makePng({ w: 2, h: 2, rgba: new Uint8Array(16) }), 17), "Shop / a.png: image data is cut short"],
    ["a filter type 5", withRaw(makePng({ w: 2, h: 2, rgba: new Uint8Array(16) }), 18, 5), "Shop / a.png: bad filter"],
    ["a header claiming 20000 × 20000 over one pixel of data", claiming(20000, 20000), "Shop / a.png: image data is cut short"],
    ["a header claiming 60000 × 60000", claiming(60000, 60000), "Shop / a.png: image too large for memory"],
    ["image data that is no zlib stream", withIdat(makePng({ w: 1, h: 1, rgba: new Uint8Array(4) }), new Uint8Array([1, 2, 3])), "Shop / a.png: image data is not a valid zlib stream"],
  ])("fails on %s with the name in front", async (_what, bytes, message) => {
    await expect(E.decode(bytes, "Shop / a.png")).rejects.toThrow(message);
  });
});

describe("trim, dust and alpha statistics", () => {
  it("boxes a single visible pixel and leaves faint ones out", () => {
    const alphas = new Array(10 * 12).fill(0);
    alphas[9 * 10 + 5] = 200;
    alphas[0] = 7; // at the faint level: not art
    const img = alphaImage(10, 12, alphas);
    expect(E.trimBox(img)).toEqual({ x: 5, y: 9, w: 1, h: 1 });
    expect(E.trimBox(img, 0)).toEqual({ x: 0, y: 0, w: 6, h: 10 });
    expect(E.trimBox(alphaImage(2, 2, [7, 0, 3, 1]))).toBeNull();
  });

  it("clears dust in the caller's own samples and counts it", () => {
    const img = alphaImage(4, 1, [7, 8, 0, 1]);
    img.px[8] = 50; // a clear pixel with colour stays as it is
    expect(E.stripDust(img)).toBe(2);
    expect([...img.px]).toEqual([0, 0, 0, 0, 9, 9, 9, 8, 50, 9, 9, 0, 0, 0, 0, 0]);
  });

  it("uses 16-bit thresholds on 16-bit samples", () => {
    const img = alphaImage(3, 1, [1966, 1967, 0], 16);
    expect(E.trimBox(img)).toEqual({ x: 1, y: 0, w: 1, h: 1 });
    expect(E.stripDust(img)).toBe(1);
    expect([...img.px.subarray(0, 8)]).toEqual([0, 0, 0, 0, 9, 9, 9, 1967]);
    // 1967 counts for the box but is under the statistics' visible level (2056).
    expect(E.alphaStats(img).visible).toBe(0);
  });

  it.each([
    ["a 3 × 3 soft square", 3, 3, new Array(9).fill(128), { visible: 9, semi: 9, soft: 1, softPct: 11.1, haloRisk: true }],
    ["an opaque image", 2, 2, new Array(4).fill(255), { visible: 4, semi: 0, soft: 0, softPct: 0, haloRisk: false }],
    ["a clear image", 2, 2, new Array(4).fill(0), { visible: 0, semi: 0, soft: 0, softPct: 0, haloRisk: false }],
    ["a one-pixel-tall strip", 5, 1, new Array(5).fill(100), { visible: 5, semi: 5, soft: 0, softPct: 0, haloRisk: false }],
  ])("alphaStats of %s", (_what, w, h, alphas, stats) => {
    expect(E.alphaStats(alphaImage(w, h, alphas))).toEqual(stats);
  });

  it("refuses a record whose samples do not match its size", () => {
    const img: Img = { ...alphaImage(2, 2, [255, 255, 255, 255]), w: 3 };
    expect(() => E.trimBox(img)).toThrow(/do not match/);
  });
});

describe("profile", () => {
  it.each([
    [{ color: true, icc: null, srgb: false }, { kind: "none", space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" }],
    [{ color: true, icc: null, srgb: true }, { kind: "srgb", space: "RGB ", name: "sRGB", srgbLike: true, key: "srgb" }],
    [{ color: false, icc: null, srgb: false }, { kind: "none", space: "GRAY", name: "no profile", srgbLike: true, key: "srgb" }],
  ])("summarises %j", async (source, summary) => {
    expect(await E.profile(source)).toEqual(summary);
  });

  it("reads an embedded profile's space and description, and refuses CMYK", async () => {
    const img = await E.decode(
      makePng({ w: 1, h: 1, rgba: new Uint8Array([1, 2, 3, 255]), iccp: iccp("print", iccProfile("CMYK", "Coated FOGRA39")) }),
      "c.png",
    );
    const cmyk = await E.profile(img);
    expect(cmyk).toEqual({ kind: "icc", space: "CMYK", name: "Coated FOGRA39", srgbLike: false, key: "CMYK|coated fogra39" });
    const adobe = await E.profile({ color: true, srgb: false, icc: iccp("x", iccProfile("RGB ", "Adobe RGB (1998)")) });
    // The same data as a plain array of byte values gives the same summary.
    expect(await E.profile({ color: true, srgb: false, icc: [...iccp("x", iccProfile("RGB ", "Adobe RGB (1998)"))] })).toEqual(adobe);
    expect(adobe.key).toBe("RGB |adobe rgb (1998)");
    expect(E.profileProblems([["c.png", cmyk], ["d.png", null]])).toEqual([
      "c.png is tagged with a CMYK colour profile (Coated FOGRA39). Re-save it as RGB with the sRGB profile, then add it again.",
    ]);
    expect(E.profileProblems([{ name: "a", profile: adobe }, { name: "b" }, { name: "c", profile: null }])).toEqual([
      "The colour profiles don't match, so some colours would print wrong: a is Adobe RGB (1998); b, c are sRGB or no profile. Save them all as sRGB (or all with the same profile).",
    ]);
  });

  it("gives space ???? for a profile that does not inflate", async () => {
    const bad = new Uint8Array([...Buffer.from("kw\0\0", "latin1"), 1, 2, 3]);
    expect(await E.profile({ color: true, srgb: false, icc: bad })).toMatchObject({ kind: "icc", space: "????", name: "kw" });
  });
});

describe("resolution and film", () => {
  it.each([
    [null, 150, "a has no DPI saved in it. Set its print width. Korvu does not guess or add detail."],
    [149.5, 150, ""],
    [140, 150, "a is 140 DPI at this size, just under 150. It may print a little soft. Korvu does not add detail."],
    [134.9, 150, "a is 135 DPI at this size, under 150. It may print blurry. Korvu does not add detail."],
    [120, undefined, "a is 120 DPI at this size, under 150. It may print blurry. Korvu does not add detail."],
  ])("dpiProblem at %s DPI against %s", (dpi, min, text) => {
    expect(E.dpiProblem("a", dpi, 1000, min)).toBe(text);
  });

  it("mixProblem is empty for whole fractions of the grid", () => {
    expect(E.mixProblem("a", 150, 300)).toBe("");
    expect(E.mixProblem("a", 72, 300)).toMatch(/^a is 72 DPI and the sheet file uses a 300 DPI grid/);
  });

  it("filmStats and savingsCaption", () => {
    expect(E.filmStats({ rate: 1.2, packedIn: 60, paddedIn: 120 }).cost).toBeCloseTo(12, 9);
    expect(E.filmStats({ rate: 1.2, packedIn: 60 }).cost).toBeCloseTo(6, 9);
    const s = E.filmStats({ widthIn: 22, packedIn: 60, mainSqIn: 500, fillerSqIn: 50, rate: 1.2 });
    expect([s.saved, s.util, s.utilMains]).toEqual([expect.closeTo(0.6, 9), 550 / 1320, 500 / 1320]);
    expect(E.savingsCaption(1, 11.5)).toBe("1 extra pieces · 12 sq in");
  });
});

describe("settings", () => {
  it("publishes the settings migration and the gap-filling default", () => {
    expect(E.migrateSettings({ turn: false })).toMatchObject({ layoutMode: "upright", turn: false, fillerMax: 20 });
    expect([E.defaultFillGaps({}), E.defaultFillGaps({ fillGaps: 0 })]).toEqual([true, false]);
  });
});
