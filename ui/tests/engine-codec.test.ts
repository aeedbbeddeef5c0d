// The platform pieces of the WebAssembly build, through DureRizeve: zlib via
// fflate (stream), and text folding via String.normalize / toUpperCase.
import { beforeAll, describe, expect, it } from "vitest";
import { deflateSync, inflateSync } from "node:zlib";
import { readFileSync } from "node:fs";
import { WASM_PATH, firstDifference, loadApi } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";

let E: DureRizeveApi;
beforeAll(async () => {
  E = await loadApi();
});

// Bytes that compress poorly and well, large enough to span several pieces
// of the piecewise deflater.
function sample(n: number): Uint8Array {
  const out = new Uint8Array(n);
  let s = 1;
  for (let i = 0; i < n; i++) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    out[i] = i % 3 === 0 ? s >>> 24 : i & 0xff;
  }
  return out;
}

describe("stream", () => {
  it.each([0, 1, 1000, 3_000_000])("deflates %i bytes into a zlib stream any inflater reads back", (n) => {
    const data = sample(n);
    const z = E.stream("out", "deflate", data);
    expect(z[0] & 0x0f).toBe(8);
    expect(firstDifference(inflateSync(z), data)).toBe(-1);
    expect(firstDifference(E.stream("in", "deflate", z), data)).toBe(-1);
  });

  it("inflates a stream made by zlib", () => {
    const data = sample(70_000);
    expect(firstDifference(E.stream("in", "deflate", new Uint8Array(deflateSync(data, { level: 9 }))), data)).toBe(-1);
  });

  it.each([
    ["not a zlib header", new Uint8Array([1, 2, 3, 4, 5, 6])],
    ["a truncated stream", new Uint8Array(deflateSync(sample(5000))).subarray(0, 100)],
    ["an empty input", new Uint8Array(0)],
  ])("fails on %s", (_what, bytes) => {
    expect(() => E.stream("in", "deflate", bytes)).toThrow(/zlib stream/);
  });

  it("takes the bytes in a bare ArrayBuffer or a clamped array alike", () => {
    const z = new Uint8Array(deflateSync(sample(100)));
    for (const input of [z.slice().buffer, new Uint8ClampedArray(z)])
      expect(firstDifference(E.stream("in", "deflate", input as unknown as Uint8Array), sample(100))).toBe(-1);
  });

  it("refuses other formats", () => {
    expect(() => E.stream("in", "gzip", new Uint8Array(4))).toThrow(/unsupported stream format/);
  });
});

describe("label text", () => {
  it.each([
    ["Zoë's Café", "Zoe's Cafe"],
    ["Müller & Co.", "Muller & Co."],
    ["Æsir Øl Œuvre straße", "AEsir Ol OEuvre strasse"],
    ["‘quoted’ “twice”", "'quoted' \"twice\""],
    ["", ""],
  ])("foldLabel(%j) is %j", (text, folded) => {
    expect(E.foldLabel(text)).toBe(folded);
  });

  it("takes a text with a lone surrogate, as U+FFFD", () => {
    expect(E.foldLabel("a\ud800b")).toBe("a\ufffdb");
    expect(E.fillerBandHint("bands", true, [{ customer: "x\udc00" }], ["y"])).toMatch(/Fill gaps anywhere/);
  });

  it("folds an absent text to empty text", () => {
    expect(E.foldLabel(undefined)).toBe("");
  });

  it.each([
    [300, 49],
    [undefined, 49],
    [0, 49],
    [72, 14],
    [10, 7],
  ])("labelPx(%j) is %i", (dpi, px) => {
    expect(E.labelPx(dpi)).toBe(px);
  });
});

describe("constants and chunks", () => {
  it("publishes the engine's constants", () => {
    expect([E.FAINT, E.HALO_PCT, E.exportDpi()]).toEqual([0.03, 1, 300]);
  });

  it("makes a chunk as length and type, data, and CRC", () => {
    const [head, data, crc] = E.chunk("IEND", new Uint8Array(0));
    expect([...head]).toEqual([0, 0, 0, 0, 73, 69, 78, 68]);
    expect(data.length).toBe(0);
    expect([...crc]).toEqual([0xae, 0x42, 0x60, 0x82]);
    const [h2, d2] = E.chunk("tEXt", new Uint8Array([1, 2, 3]));
    expect([...h2.subarray(0, 4)]).toEqual([0, 0, 0, 3]);
    expect([...d2]).toEqual([1, 2, 3]);
  });
});

describe("the module's imports", () => {
  // The wasm build links with --allow-undefined, so an engine function that is
  // declared but never defined would surface only here, as an import.
  it("asks the page only for its platform functions and WASI stubs", () => {
    const imports = WebAssembly.Module.imports(new WebAssembly.Module(readFileSync(WASM_PATH)));
    const unexpected = imports.filter(
      (i) => !(i.module === "env" && i.name.startsWith("korvu_")) && i.module !== "wasi_snapshot_preview1",
    );
    expect(unexpected).toEqual([]);
  });
});
