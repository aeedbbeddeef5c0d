// Hostile files through engine.wasm, the engine the browser variant runs in
// its Worker: image data that runs on for gigabytes past the last row, and an
// embedded profile that inflates to gigabytes, must answer with the right words
// while the module's memory and the process's stay bounded by the image; the
// same instance then decodes ordinary files as before.
import { beforeAll, describe, expect, it } from "vitest";
import { constants, deflateRawSync } from "node:zlib";
import { loadEngine, makePng } from "./engine-support";
import type { DureRizeveApi } from "../src/engine/api";
import type { Engine } from "../src/engine/module";

let E: DureRizeveApi;
let engine: Engine;
beforeAll(async () => {
  ({ E, engine } = await loadEngine());
});

const MiB = 1 << 20;
const GiB = 1024 * MiB;

function adler32(bytes: Uint8Array, a = 1, b = 0): [number, number] {
  for (const v of bytes) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return [a, b];
}

// A zlib stream of `head` followed by `zeros` zero bytes, made without holding
// the zeros: a deflated segment of zeros that refers to nothing before it (it
// follows a full flush) is repeated, and the checksum is carried over the zeros
// by arithmetic (zeros leave a alone and add a to b once each).
function zerosStream(head: Uint8Array, zeros: number): Uint8Array {
  const SEG = 64 * MiB;
  const flush = { finishFlush: constants.Z_FULL_FLUSH, level: 9 };
  const first = deflateRawSync(head, flush);
  const seg = deflateRawSync(new Uint8Array(SEG), flush);
  const rest = deflateRawSync(new Uint8Array(zeros % SEG), flush);
  const count = Math.floor(zeros / SEG);
  const [a, b0] = adler32(head);
  const b = (b0 + ((zeros % 65521) * a) % 65521) % 65521;
  const out = new Uint8Array(2 + first.length + count * seg.length + rest.length + 2 + 4);
  let at = 0;
  const put = (p: Uint8Array) => {
    out.set(p, at);
    at += p.length;
  };
  put(Uint8Array.of(0x78, 0xda));
  put(first);
  for (let i = 0; i < count; i++) put(seg);
  put(rest);
  put(Uint8Array.of(0x03, 0x00)); // a final, empty block of fixed codes
  new DataView(out.buffer).setUint32(at, ((b << 16) | a) >>> 0);
  return out;
}

// makePng's file with its image data replaced by `idat`, its header by
// w × h, and an optional iCCP chunk.
function pngOver(w: number, h: number, idat: Uint8Array, iccpData?: Uint8Array, colorType = 6): Uint8Array {
  const base = makePng({ w: 1, h: 1, rgba: new Uint8Array(4), iccp: iccpData });
  const view = new DataView(base.buffer, base.byteOffset);
  view.setUint32(16, w);
  view.setUint32(20, h);
  view.setUint8(25, colorType);
  // Find the IDAT chunk and rebuild the file around the new data (CRCs are not read).
  let pos = 8;
  while (String.fromCharCode(...base.subarray(pos + 4, pos + 8)) !== "IDAT") pos += 12 + view.getUint32(pos);
  const len = view.getUint32(pos);
  const head = base.subarray(0, pos);
  const tail = base.subarray(pos + 12 + len);
  const out = new Uint8Array(head.length + 12 + idat.length + tail.length);
  out.set(head);
  new DataView(out.buffer).setUint32(head.length, idat.length);
  out.set(new TextEncoder().encode("IDAT"), head.length + 4);
  out.set(idat, head.length + 8);
  out.set(tail, head.length + 12 + idat.length);
  return out;
}

// An RGB profile described as `name`, followed by `zeros` zero bytes, as the
// data of an iCCP chunk.
function iccpBomb(name: string, zeros: number): Uint8Array {
  const p = new Uint8Array(144 + 12 + name.length + 1);
  const v = new DataView(p.buffer);
  p.set(new TextEncoder().encode("RGB "), 16);
  v.setUint32(128, 1);
  p.set(new TextEncoder().encode("desc"), 132);
  v.setUint32(136, 144);
  v.setUint32(140, 12 + name.length + 1);
  p.set(new TextEncoder().encode("desc"), 144);
  v.setUint32(152, name.length + 1);
  p.set(new TextEncoder().encode(name), 156);
  const z = zerosStream(p, zeros);
  const out = new Uint8Array(6 + z.length);
  out.set(new TextEncoder().encode("Bomb\0\0"));
  out.set(z, 6);
  return out;
}

describe("hostile files in engine.wasm", () => {
  // Each case stays well inside these; before the reader stopped at the last
  // row they took 90 s and several GB.
  const MODULE_GROWTH = 64 * MiB;
  const PROCESS_GROWTH = 512 * MiB;

  it.each([
    ["a 1 × 1 image over 4 GiB of zeros", () => pngOver(1, 1, zerosStream(Uint8Array.of(0, 1, 2, 3, 4), 4 * GiB)), [1, 2, 3, 4]],
    [
      "a 1 × 1 RGB image (read row by row) over 4 GiB of zeros",
      () => pngOver(1, 1, zerosStream(Uint8Array.of(0, 1, 2, 3), 4 * GiB), undefined, 2),
      [1, 2, 3, 255],
    ],
    ["a 0-wide image over 4 GiB of zeros", () => pngOver(0, 5, zerosStream(new Uint8Array(0), 4 * GiB)), []],
  ])("decodes %s, ignoring what follows the last row", async (_what, file, px) => {
    const bytes = file();
    const memBefore = engine.ex.memory.buffer.byteLength;
    const rssBefore = process.memoryUsage().rss;
    const img = await E.decode(bytes, "x.png");
    expect([...img.px]).toEqual(px);
    expect(engine.ex.memory.buffer.byteLength - memBefore).toBeLessThan(MODULE_GROWTH);
    expect(process.memoryUsage().rss - rssBefore).toBeLessThan(PROCESS_GROWTH);
  }, 60_000);

  it("reads an iCCP that inflates to 4 GiB only as far as its description", async () => {
    const bytes = pngOver(8, 8, zerosStream(new Uint8Array(0), 8 * 33), iccpBomb("sRGB IEC61966-2.1", 4 * GiB));
    const memBefore = engine.ex.memory.buffer.byteLength;
    const rssBefore = process.memoryUsage().rss;
    const img = await E.decode(bytes, "x.png");
    expect(await E.profile(img)).toEqual({ kind: "icc", space: "RGB ", name: "sRGB IEC61966-2.1", srgbLike: true, key: "srgb" });
    expect(engine.ex.memory.buffer.byteLength - memBefore).toBeLessThan(MODULE_GROWTH);
    expect(process.memoryUsage().rss - rssBefore).toBeLessThan(PROCESS_GROWTH);
  }, 60_000);

  it("says an image too large for memory is too large, not damaged", async () => {
    // 30000 × 30000 RGBA: a valid file whose 3.6 GB of pixels cannot fit.
    const bytes = pngOver(30000, 30000, zerosStream(new Uint8Array(0), 30000 * (1 + 30000 * 4)));
    await expect(E.decode(bytes, "x.png")).rejects.toThrow(/^x\.png: image too large for memory$/);
  }, 60_000);

  it("decodes ordinary files afterwards on the same instance", async () => {
    const rgba = Uint8Array.from({ length: 16 }, (_, i) => i * 9);
    expect([...(await E.decode(makePng({ w: 2, h: 2, rgba }), "ok.png")).px]).toEqual([...rgba]);
  });
});
