// The facts a PNG's chunks give before its image data: size, bit depth,
// colour type, DPI and colour profile data. Nothing is inflated and chunk
// CRCs are not checked, so it works on the first bytes of a file as well as
// on the whole of it (the import refuses anything that is not a PNG this way).
// Its size, DPI and profile data agree with the engine's PNG reader.

export interface PngHeader {
  w: number;
  h: number;
  /** From pHYs when its unit is the metre, to one decimal; null without. */
  dpi: number | null;
  depth: number;
  ct: number;
  /** Colour type neither 0 (grey) nor 4 (grey with alpha). */
  color: boolean;
  /** The iCCP chunk's data; null for grey images, whose profile the reader drops. */
  icc: Uint8Array | null;
  /** An sRGB chunk is present. */
  srgb: boolean;
}

export const HEADER_TEXTS = {
  notPng: "not a PNG file",
  noHeader: "no image header",
} as const;

const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const METRES_PER_INCH = 0.0254;

/** Throws an Error whose message is one of HEADER_TEXTS. */
export function pngHeader(bytes: Uint8Array): PngHeader {
  if (bytes.length < 8 || SIGNATURE.some((b, i) => bytes[i] !== b)) throw new Error(HEADER_TEXTS.notPng);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out: PngHeader = { w: 0, h: 0, dpi: null, depth: 0, ct: 0, color: true, icc: null, srgb: false };
  let icc: Uint8Array | null = null;
  for (let at = 8; at + 8 <= bytes.length; ) {
    const len = view.getUint32(at);
    const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
    const data = at + 8;
    // A chunk cut short by the end of the bytes (a head of the file) gives
    // what it holds; reads past the end are simply not made.
    const has = (n: number) => data + n <= bytes.length;
    if (type === "IDAT" || type === "IEND") break;
    if (type === "IHDR" && has(10)) {
      out.w = view.getUint32(data);
      out.h = view.getUint32(data + 4);
      out.depth = bytes[data + 8];
      out.ct = bytes[data + 9];
    } else if (type === "pHYs" && has(9) && bytes[data + 8] === 1) {
      out.dpi = Math.floor(view.getUint32(data) * METRES_PER_INCH * 10 + 0.5) / 10; // halves up, as the engine
    } else if (type === "iCCP") {
      icc = bytes.slice(data, Math.min(bytes.length, data + len));
    } else if (type === "sRGB") {
      out.srgb = true;
    }
    at += 12 + len;
  }
  if (!out.w) throw new Error(HEADER_TEXTS.noHeader);
  out.color = out.ct !== 0 && out.ct !== 4;
  out.icc = out.color ? icc : null;
  return out;
}
