// The app icon, drawn here rather than carried as a binary: a dark rounded
// square with four interlocking coloured tiles, packed like designs on a gang
// sheet, standing on a shelf. RGBA PNGs written with node:zlib: 128 × 128 for
// the window, and every size of the desktop icon theme for the package, from
// the command line: node ui/tools/icon.mjs --hicolor <dir> <name> <size>...
// writes <dir>/<size>x<size>/apps/<name>.png.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const SIZE = 128; // the drawing's own units; other sizes scale it

// Rounded rectangles in drawing units: [x0, y0, x1, y1, radius, colour top, colour bottom].
const BODY = [4, 4, 124, 124, 28, "#16213B", "#070C18"];
const TILES = [
  [24, 24, 62, 66, 6, "#22D3EE", "#0891B2"], // tall, left top
  [66, 24, 104, 48, 6, "#FBBF24", "#F59E0B"], // wide, right top
  [66, 52, 104, 90, 6, "#34D399", "#059669"], // square, right bottom
  [24, 70, 62, 90, 6, "#F472B6", "#DB2777"], // low, left bottom
];
const SHELF = [18, 96, 110, 103, 3.5, "#CBD5E1", "#64748B"];

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

function inside([x0, y0, x1, y1, r], x, y) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const cx = Math.min(Math.max(x, x0 + r), x1 - r);
  const cy = Math.min(Math.max(y, y0 + r), y1 - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

function colourAt(shape, y) {
  const t = (y - shape[1]) / (shape[3] - shape[1]);
  const a = rgb(shape[5]);
  const b = rgb(shape[6]);
  return a.map((v, i) => v + (b[i] - v) * t);
}

function over(dst, src, alpha) {
  const a = dst[3] + alpha * (1 - dst[3]);
  for (let i = 0; i < 3; i++) dst[i] = a ? (src[i] * alpha + dst[i] * dst[3] * (1 - alpha)) / a : 0;
  dst[3] = a;
}

// One output pixel of an icon `size` wide: SS × SS samples per pixel edge, in
// drawing units. Small icons take more samples so their edges stay smooth.
function pixel(px, py, size) {
  const unit = SIZE / size;
  const SS = Math.max(4, Math.ceil(4 * unit));
  const out = [0, 0, 0, 0];
  const layers = [BODY, ...TILES, SHELF];
  for (const shape of layers) {
    let hits = 0;
    for (let sy = 0; sy < SS; sy++)
      for (let sx = 0; sx < SS; sx++)
        if (inside(shape, (px + (sx + 0.5) / SS) * unit, (py + (sy + 0.5) / SS) * unit)) hits++;
    if (hits) over(out, colourAt(shape, (py + 0.5) * unit), hits / (SS * SS));
  }
  return out.map((v, i) => Math.round(i === 3 ? v * 255 : v));
}

const CRC = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function iconPng(size = SIZE) {
  const rows = Buffer.alloc(size * (1 + size * 4));
  for (let y = 0; y < size; y++) {
    const row = y * (1 + size * 4); // filter byte 0: none
    for (let x = 0; x < size; x++) rows.set(pixel(x, y, size), row + 1 + x * 4);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// Drawing takes a few milliseconds; `put` leaves an identical file untouched.
export async function make(_assets, put) {
  put("assets/korvu-icon.png", iconPng());
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [flag, dir, name, ...sizes] = process.argv.slice(2);
  if (flag !== "--hicolor" || !dir || !name || !sizes.length || !sizes.every((s) => /^[1-9][0-9]*$/.test(s))) {
    console.error("usage: node ui/tools/icon.mjs --hicolor <dir> <name> <size>...");
    process.exit(2);
  }
  for (const size of sizes.map(Number)) {
    const folder = join(dir, `${size}x${size}`, "apps");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `${name}.png`), iconPng(size));
  }
}
