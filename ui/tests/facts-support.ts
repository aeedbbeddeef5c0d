// The demo's design inspection under Node: the in-memory storage with
// engine.wasm's inspect, and a thumbnail maker that stands in for the page's image
// decoder and drawing surface (which Node lacks). The page's own thumbnail
// maker is tested in the browser (e2e/design-facts.test.ts).
import { crc32, deflateSync, inflateSync } from "node:zlib";
import { memoryBackend, type DemoInspector, type MemoryShell } from "../src/backend/memory";
import type { Backend } from "../src/backend/types";
import type { DureRizeveApi } from "../src/engine/api";
import { approxTrim, thumbSize, type Thumb } from "../src/design/thumbnail";
import { pngHeader } from "../src/design/png-header";
import { INSPECT_MAX_PX } from "../src/app/facts";
import { chunk, makePng, solid } from "./engine-support";

export const TRANSPARENT = "It is completely transparent — there is nothing to print";

/**
 * A thumbnail by nearest-neighbour sampling, with the page's size and box
 * rules: the engine decodes the picture, except designs over the decode limit
 * (made by boxedPng), whose samples are inflated natively.
 */
export function nodeThumb(E: DureRizeveApi): DemoInspector["makeThumb"] {
  return async (bytes): Promise<Thumb> => {
    let W: number, H: number, at: (x: number, y: number, c: number) => number;
    try {
      const head = pngHeader(bytes);
      [W, H] = [head.w, head.h];
      if (W * H > INSPECT_MAX_PX) at = unfilteredRgba(bytes, W, H);
      else {
        const img = await E.decode(bytes, "thumbnail");
        const shift = img.depth === 16 ? 8 : 0;
        at = (x, y, c) => img.px[(y * W + x) * 4 + c] >> shift;
      }
    } catch {
      throw new Error("The image could not be shown");
    }
    const { tw, th, s } = thumbSize(W, H);
    const rgba = new Uint8Array(tw * th * 4);
    for (let y = 0; y < th; y++) {
      const sy = Math.min(H - 1, Math.floor((y + 0.5) / s));
      for (let x = 0; x < tw; x++) {
        const sx = Math.min(W - 1, Math.floor((x + 0.5) / s));
        for (let c = 0; c < 4; c++) rgba[(y * tw + x) * 4 + c] = at(sx, sy, c);
      }
    }
    return { png: makePng({ w: tw, h: th, rgba }), trim: approxTrim(rgba, tw, th, W, H, s), scale: s };
  };
}

/** A shell with no browser behind it: the facts tests need none of its pieces. */
export function quietShell(): MemoryShell {
  return {
    prompt: () => null,
    notice: () => undefined,
    showPng: () => undefined,
    choosePngs: async () => [],
    listenDrops: () => undefined,
    listenWindow: () => undefined,
  };
}

/** The PNG with its pHYs unit byte set to 0 (unknown unit), CRC mended. */
export function physUnitZero(png: Uint8Array): Uint8Array {
  const out = png.slice();
  const view = new DataView(out.buffer);
  for (let at = 8; at + 12 <= out.length; ) {
    const len = view.getUint32(at);
    if (String.fromCharCode(...out.subarray(at + 4, at + 8)) === "pHYs") {
      out[at + 8 + 8] = 0;
      view.setUint32(at + 8 + len, crc32(out.subarray(at + 4, at + 8 + len)));
      return out;
    }
    at += 12 + len;
  }
  throw new Error("no pHYs chunk");
}

/**
 * A W × H 8-bit RGBA PNG at 300 DPI, opaque inside `box` and clear elsewhere,
 * each row unfiltered. Made from two template rows, so huge sizes stay quick.
 */
export function boxedPng(W: number, H: number, box: { x: number; y: number; w: number; h: number }): Uint8Array {
  const rowLen = 1 + W * 4;
  const clear = Buffer.alloc(rowLen);
  const art = Buffer.alloc(rowLen);
  for (let x = box.x; x < box.x + box.w; x++) art.set([30, 90, 200, 255], 1 + x * 4);
  const raw = Buffer.alloc(rowLen * H);
  for (let y = 0; y < H; y++) (y >= box.y && y < box.y + box.h ? art : clear).copy(raw, y * rowLen);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(W, 0);
  ihdr.writeUInt32BE(H, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const phys = Buffer.alloc(9);
  phys.writeUInt32BE(11811, 0);
  phys.writeUInt32BE(11811, 4);
  phys[8] = 1;
  return new Uint8Array(
    Buffer.concat([
      Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
      chunk("IHDR", ihdr),
      chunk("pHYs", phys),
      chunk("IDAT", deflateSync(raw, { level: 1 })),
      chunk("IEND", new Uint8Array(0)),
    ]),
  );
}

/** The RGBA samples of an unfiltered 8-bit RGBA PNG such as boxedPng makes, inflated natively. */
function unfilteredRgba(bytes: Uint8Array, W: number, H: number): (x: number, y: number, c: number) => number {
  const b = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const idat: Buffer[] = [];
  for (let at = 8; at + 12 <= b.length; at += 12 + b.readUInt32BE(at))
    if (b.toString("latin1", at + 4, at + 8) === "IDAT") idat.push(b.subarray(at + 8, at + 8 + b.readUInt32BE(at)));
  const raw = inflateSync(Buffer.concat(idat));
  const rowLen = 1 + W * 4;
  if (raw.length !== rowLen * H) throw new Error("not an unfiltered RGBA PNG");
  return (x, y, c) => raw[y * rowLen + 1 + x * 4 + c];
}

/** The demo storage with a sheet build through `E` and no design inspection (the sheet tests need none). */
export function buildingBackend(E: DureRizeveApi): Backend {
  return memoryBackend(quietShell(), { inspect: async () => ({}), makeThumb: async () => Promise.reject(new Error("no")) }, (d, o) =>
    E.build(d, o),
  );
}

export const DEMO_LIB = "/Demo Library";

/**
 * A building demo storage holding the designs the sheet-build tests start
 * from: Acme/red.png (300 × 600 px at 300 DPI) and Beta/blue.png (60 × 40 px,
 * no DPI saved).
 */
export async function sheetLibrary(E: DureRizeveApi): Promise<Backend> {
  const B = buildingBackend(E);
  await B.writeBytes(`${DEMO_LIB}/Customers/Acme/red.png`, makePng({ w: 300, h: 600, rgba: solid(300, 600, [200, 10, 10, 255]), dpi: 300 }));
  await B.writeBytes(`${DEMO_LIB}/Customers/Beta/blue.png`, makePng({ w: 60, h: 40, rgba: solid(60, 40, [10, 20, 240, 255]) }));
  return B;
}
