// Shared by the engine-*.test.ts files: one engine.wasm instance per file,
// the case tables the native engine tests read, and tiny PNGs made by code.
import { readFileSync, existsSync } from "node:fs";
import { deflateSync, crc32 } from "node:zlib";
import { instantiateEngine } from "../src/engine/module";
import { makeApi, type DureRizeveApi } from "../src/engine/api";

export const WASM_PATH =
  process.env.KORVU_WASM ?? new URL("../../build/wasm/engine/engine.wasm", import.meta.url).pathname;

export async function loadApi(): Promise<DureRizeveApi> {
  return makeApi(await instantiateEngine(readFileSync(WASM_PATH)));
}

const CASES = new URL("../../engine/tests/cases/", import.meta.url).pathname;

// A case table of the native engine tests, or null while it does not exist.
export function caseTable<T = unknown>(name: string): T | null {
  const file = CASES + name;
  return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as T) : null;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export interface PngSpec {
  w: number;
  h: number;
  // RGBA8 pixels, row by row
  rgba: Uint8Array;
  dpi?: number;
  srgb?: boolean;
  iccp?: Uint8Array;
}

// An 8-bit RGBA PNG, unfiltered, with optional pHYs, sRGB and iCCP chunks.
export function makePng(spec: PngSpec): Uint8Array {
  const { w, h, rgba } = spec;
  const raw = Buffer.alloc(h * (1 + w * 4));
  for (let y = 0; y < h; y++) Buffer.from(rgba.buffer, rgba.byteOffset + y * w * 4, w * 4).copy(raw, y * (1 + w * 4) + 1);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const parts = [Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr)];
  if (spec.dpi) {
    const phys = Buffer.alloc(9);
    const ppm = Math.round(spec.dpi / 0.0254);
    phys.writeUInt32BE(ppm, 0);
    phys.writeUInt32BE(ppm, 4);
    phys[8] = 1;
    parts.push(chunk("pHYs", phys));
  }
  if (spec.srgb) parts.push(chunk("sRGB", Uint8Array.of(0)));
  if (spec.iccp) parts.push(chunk("iCCP", spec.iccp));
  parts.push(chunk("IDAT", deflateSync(raw)), chunk("IEND", new Uint8Array(0)));
  return new Uint8Array(Buffer.concat(parts));
}

// A w × h image of one colour with a transparent border of `border` pixels.
export function solid(w: number, h: number, rgba: [number, number, number, number], border = 0): Uint8Array {
  const px = new Uint8Array(w * h * 4);
  for (let y = border; y < h - border; y++)
    for (let x = border; x < w - border; x++) px.set(rgba, (y * w + x) * 4);
  return px;
}

// Where two byte arrays first differ (-1 when equal). Deep equality on
// megabytes of samples is far too slow in the test runner.
export function firstDifference(a: ArrayBufferView, b: ArrayBufferView): number {
  const x = Buffer.from(a.buffer, a.byteOffset, a.byteLength);
  const y = Buffer.from(b.buffer, b.byteOffset, b.byteLength);
  if (x.equals(y)) return -1;
  const n = Math.min(x.length, y.length);
  for (let i = 0; i < n; i++) if (x[i] !== y[i]) return i;
  return n;
}
