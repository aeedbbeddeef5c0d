// Shared by the engine-*.test.ts files: one engine.wasm instance per file,
// the case tables the native engine tests read, and tiny PNGs made by code.
import { readFileSync, existsSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { deflateSync, inflateSync, crc32 } from "node:zlib";
import { instantiateEngine, type Engine } from "../src/engine/module";
import { makeApi, type DureRizeveApi } from "../src/engine/api";

export const WASM_PATH =
  process.env.KORVU_WASM ?? new URL("../../build/wasm/engine/engine.wasm", import.meta.url).pathname;

export async function loadApi(): Promise<DureRizeveApi> {
  return makeApi(await instantiateEngine(readFileSync(WASM_PATH)));
}

// The API together with the instance behind it (to look at its memory).
export async function loadEngine(): Promise<{ E: DureRizeveApi; engine: Engine }> {
  const engine = await instantiateEngine(readFileSync(WASM_PATH));
  return { E: makeApi(engine), engine };
}

const ROOT = new URL("../../", import.meta.url).pathname;

/**
 * The native korvu-cli to compare with, when it can build sheets: KORVU_CLI,
 * else the one `make test` builds beside engine.wasm. An early one only says
 * building is not available yet.
 */
export function nativeCli(): string | null {
  const cli = [process.env.KORVU_CLI, "build/native/cli/korvu-cli"]
    .filter((p): p is string => !!p)
    .map((p) => (p.startsWith("/") ? p : ROOT + p))
    .find((p) => existsSync(p));
  if (!cli) return null;
  const r = spawnSync(cli, ["build"], { encoding: "utf8" });
  return /not available/.test(r.stderr ?? "") ? null : cli;
}

const CASES = new URL("../../engine/tests/cases/", import.meta.url).pathname;

// A case table of the native engine tests, or null while it does not exist.
export function caseTable<T = unknown>(name: string): T | null {
  const file = CASES + name;
  return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as T) : null;
}

export function chunk(type: string, data: Uint8Array): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export interface PngParts {
  w: number;
  h: number;
  // Samples row by row: RGBA unless colorType says otherwise; 16-bit samples
  // as numbers in a Uint16Array.
  rgba: Uint8Array | Uint16Array;
  colorType?: 0 | 2 | 4 | 6;
  dpi?: number;
  srgb?: boolean;
  iccp?: Uint8Array;
}

const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 } as const;

// An 8- or 16-bit PNG (16 when the samples are a Uint16Array), unfiltered,
// with optional pHYs, sRGB and iCCP chunks.
export function makePng(png: PngParts): Uint8Array {
  const { w, h, rgba } = png;
  const colorType = png.colorType ?? 6;
  const bytes = rgba instanceof Uint16Array ? 2 : 1;
  const rowBytes = w * CHANNELS[colorType] * bytes;
  const raw = Buffer.alloc(h * (1 + rowBytes));
  for (let y = 0; y < h; y++)
    for (let i = 0; i < rowBytes / bytes; i++) {
      const v = rgba[y * (rowBytes / bytes) + i];
      const at = y * (1 + rowBytes) + 1 + i * bytes;
      if (bytes === 2) raw.writeUInt16BE(v, at);
      else raw[at] = v;
    }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8 * bytes, colorType, 0, 0, 0], 8);
  const parts = [Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr)];
  if (png.dpi) {
    const phys = Buffer.alloc(9);
    const ppm = Math.round(png.dpi / 0.0254);
    phys.writeUInt32BE(ppm, 0);
    phys.writeUInt32BE(ppm, 4);
    phys[8] = 1;
    parts.push(chunk("pHYs", phys));
  }
  if (png.srgb) parts.push(chunk("sRGB", Uint8Array.of(0)));
  if (png.iccp) parts.push(chunk("iCCP", png.iccp));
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

export interface PngFile {
  chunks: { type: string; data: Buffer }[];
  w: number;
  h: number;
  depth: number;
  colorType: number;
  // RGBA samples (16-bit as numbers) of an unfiltered, non-interlaced file.
  px: Uint8Array | Uint16Array;
}

// Reads a sheet PNG without the engine: every chunk, and the pixels of the
// unfiltered RGBA rows the sheet writer produces (any other filter throws).
export function readSheetPng(file: Uint8Array): PngFile {
  const b = Buffer.from(file.buffer, file.byteOffset, file.byteLength);
  if (!b.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]))) throw new Error("not a PNG");
  const chunks: { type: string; data: Buffer }[] = [];
  for (let at = 8; at + 12 <= b.length; ) {
    const n = b.readUInt32BE(at);
    const type = b.toString("latin1", at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + n);
    if (b.readUInt32BE(at + 8 + n) !== crc32(b.subarray(at + 4, at + 8 + n))) throw new Error(`bad CRC in ${type}`);
    chunks.push({ type, data });
    at += 12 + n;
  }
  const ihdr = chunks[0].data;
  const w = ihdr.readUInt32BE(0), h = ihdr.readUInt32BE(4), depth = ihdr[8], colorType = ihdr[9];
  const raw = inflateSync(Buffer.concat(chunks.filter((c) => c.type === "IDAT").map((c) => c.data)));
  const bpp = depth === 16 ? 8 : 4;
  const px = depth === 16 ? new Uint16Array(w * h * 4) : new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    const row = y * (1 + w * bpp);
    if (raw[row] !== 0) throw new Error(`row ${y} has filter ${raw[row]}`);
    for (let i = 0; i < w * 4; i++)
      px[y * w * 4 + i] = depth === 16 ? raw.readUInt16BE(row + 1 + 2 * i) : raw[row + 1 + i];
  }
  return { chunks, w, h, depth, colorType, px };
}
