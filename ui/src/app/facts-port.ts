// Design facts, as the library column and the design grid use them: a thin
// stand-in with the shared names and rules until the facts module lands,
// inspecting in the page (engine.wasm's worker and a canvas for the
// thumbnail) rather than through a native host command.
import type { DirEntry } from "../backend/types";
import type { ProfileSummary, Rect } from "../engine/types";
import { isRecord } from "./json";
import { S } from "./state";
import { customerDir, join, keyOf } from "./util";

export const INFO_V = 3;
export const INSPECT_MAX_PX = 40_000_000;

export interface DesignFacts {
  v: number;
  size: number;
  modified: number;
  dpiSet?: number;
  filler?: boolean;
  shopFiller?: boolean;
  w?: number;
  h?: number;
  dpi?: number | null;
  depth?: number;
  profile?: ProfileSummary;
  trim?: Rect | null;
  halo?: boolean;
  softPct?: number;
  exact?: boolean;
  tscale?: number;
  noThumb?: boolean;
  error?: string;
}
export interface MetaFile {
  files: Record<string, DesignFacts>;
  [member: string]: unknown;
}
export interface HeaderFacts {
  w: number;
  h: number;
  dpi: number | null;
  depth: number;
  ct: number;
  color: boolean;
  icc: Uint8Array | null;
  srgb?: true;
}

const B = () => globalThis.Backend;
const metaPath = (c: string): string => join(customerDir(c), ".designs.json");
const thumbPath = (c: string, f: string): string => join(customerDir(c), ".thumbs", f);

export function pngHeader(bytes: Uint8Array): HeaderFacts {
  const SIG = [137, 80, 78, 71, 13, 10, 26, 10];
  if (bytes.length < 8 || SIG.some((b, i) => bytes[i] !== b)) throw new Error("not a PNG file");
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out: HeaderFacts = { w: 0, h: 0, dpi: null, depth: 0, ct: 0, color: false, icc: null };
  for (let at = 8; at + 8 <= bytes.length; ) {
    const len = dv.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const d = at + 8;
    if (type === "IHDR" && d + 10 <= bytes.length) {
      out.w = dv.getUint32(d);
      out.h = dv.getUint32(d + 4);
      out.depth = bytes[d + 8];
      out.ct = bytes[d + 9];
    } else if (type === "pHYs" && d + 9 <= bytes.length && bytes[d + 8] === 1) {
      out.dpi = Math.round(dv.getUint32(d) * 0.0254 * 10) / 10;
    } else if (type === "iCCP") out.icc = bytes.slice(d, Math.min(bytes.length, d + len));
    else if (type === "sRGB") out.srgb = true;
    else if (type === "IDAT" || type === "IEND") break;
    at += 12 + len;
  }
  if (!out.w) throw new Error("no image header");
  out.color = out.ct !== 0 && out.ct !== 4;
  if (!out.color) out.icc = null;
  return out;
}

export async function readMetaFile(c: string): Promise<MetaFile> {
  const text = await B().readText(metaPath(c)).catch(() => null);
  let parsed: unknown;
  try {
    parsed = text === null ? undefined : JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  const meta: MetaFile = { files: {}, ...(isRecord(parsed) ? parsed : {}) };
  if (!isRecord(meta.files)) meta.files = {};
  return meta;
}

export async function loadMeta(c: string): Promise<MetaFile> {
  if (!S.meta[c]) S.meta[c] = (await readMetaFile(c)) as MetaFile;
  return S.meta[c] as MetaFile;
}

export function markMeta(c: string, file: string): void {
  (S.metaDirty[c] ??= new Set()).add(file);
}

/** Merges this computer's changed designs over the file as it is on disk now, and writes it. */
export async function saveMeta(c: string): Promise<void> {
  const dirty = S.metaDirty[c] ?? new Set<string>();
  const mine = (S.meta[c]?.files ?? {}) as Record<string, DesignFacts>;
  const disk = await readMetaFile(c);
  for (const f of dirty) {
    if (f in mine) disk.files[f] = mine[f];
    else delete disk.files[f];
  }
  delete S.metaDirty[c];
  S.meta[c] = disk;
  await B().writeText(metaPath(c), JSON.stringify(disk, null, 1));
}

export const infoOf = (c: string, file: string): DesignFacts | undefined => S.meta[c]?.files[file] as DesignFacts | undefined;
export const dpiOf = (f: DesignFacts | undefined): number | null => f?.dpiSet || f?.dpi || null;

export function designProblem(f: DesignFacts | undefined): string {
  if (!f) return "Not read yet";
  if (f.error) return f.error;
  if (!dpiOf(f)) return "No DPI saved in the file — set its print width";
  const p = globalThis.DureRizeve.profileProblems([["It", f.profile ?? null]]);
  return p[0] ?? "";
}

export function dpiLevel(dpi: number): { kind: "ok" | "soft" | "low"; text: string } {
  const n = Math.round(dpi);
  const min = S.settings?.minDpi ?? 150;
  if (n >= 300) return { kind: "ok", text: `${n} DPI ✓` };
  if (n >= min) return { kind: "soft", text: `⚠ ${n} DPI — may print soft` };
  return { kind: "low", text: `⚠ ${n} DPI — low resolution, likely blurry` };
}

const trimOn = (): boolean => S.settings?.trim !== false;
export const artWidthPx = (f: DesignFacts): number => (trimOn() && f.trim ? f.trim.w : (f.w ?? 0));

export function printSize(f: DesignFacts | undefined): { w: number; h: number } | null {
  const d = dpiOf(f);
  if (!f || !d || !f.w || !f.h) return null;
  const box = trimOn() && f.trim ? f.trim : { w: f.w, h: f.h };
  return { w: box.w / d, h: box.h / d };
}

async function makeThumb(bytes: Uint8Array): Promise<{ png: Uint8Array; trim: Rect | null; scale: number }> {
  let bmp: ImageBitmap;
  try {
    bmp = await createImageBitmap(new Blob([bytes as BlobPart], { type: "image/png" }));
  } catch {
    throw new Error("The image could not be shown");
  }
  const W = bmp.width;
  const H = bmp.height;
  const s = Math.min(1, 400 / Math.max(W, H));
  const tw = Math.max(1, Math.round(W * s));
  const th = Math.max(1, Math.round(H * s));
  const canvas = new OffscreenCanvas(tw, th);
  const g = canvas.getContext("2d") as OffscreenCanvasRenderingContext2D;
  g.drawImage(bmp, 0, 0, tw, th);
  bmp.close();
  const a = g.getImageData(0, 0, tw, th).data;
  let x0 = tw;
  let y0 = th;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < th; y++)
    for (let x = 0; x < tw; x++)
      if (a[(y * tw + x) * 4 + 3]) {
        x0 = Math.min(x0, x);
        x1 = Math.max(x1, x);
        y0 = Math.min(y0, y);
        y1 = Math.max(y1, y);
      }
  let trim: Rect | null = null;
  if (x1 >= 0) {
    const x = Math.max(0, Math.floor(x0 / s));
    const y = Math.max(0, Math.floor(y0 / s));
    trim = { x, y, w: Math.min(W, Math.ceil((x1 + 1) / s)) - x, h: Math.min(H, Math.ceil((y1 + 1) / s)) - y };
  }
  const png = new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
  return { png, trim, scale: s };
}

async function freshFacts(c: string, e: DesignEntry, f: DesignFacts | undefined): Promise<boolean> {
  if (!f || f.v !== INFO_V || f.size !== e.size || f.modified !== e.modified || f.error) return false;
  return f.noThumb === true || (await B().exists(thumbPath(c, e.file)));
}

type DesignEntry = Pick<DirEntry, "size" | "modified"> & { file: string };

/** The design's facts, made current; sets changed.yes when it rewrote them. */
export async function ensureInfo(c: string, e: DesignEntry, changed: { yes: boolean }): Promise<DesignFacts> {
  const meta = await loadMeta(c);
  const old = meta.files[e.file];
  if (await freshFacts(c, e, old)) return old;
  const E = globalThis.DureRizeve;
  const f: DesignFacts = { v: INFO_V, size: e.size, modified: e.modified };
  if (old?.dpiSet) f.dpiSet = old.dpiSet;
  if (old?.filler === true) f.filler = true;
  if (old?.shopFiller === true) f.shopFiller = true;
  try {
    const bytes = await B().readBytes(join(customerDir(c), e.file));
    const head = pngHeader(bytes);
    Object.assign(f, { w: head.w, h: head.h, dpi: head.dpi, depth: head.depth });
    f.profile = await E.profile({ color: head.color, icc: head.icc, srgb: head.srgb === true });
    if (head.w * head.h <= INSPECT_MAX_PX) {
      try {
        const image = await E.decode(bytes, e.file);
        const box = E.trimBox(image);
        if (!box) f.error = "It is completely transparent — there is nothing to print";
        else {
          f.trim = box;
          const st = E.alphaStats(image);
          f.halo = st.haloRisk;
          f.softPct = st.softPct;
        }
        f.exact = true;
      } catch (err) {
        f.error = err instanceof Error ? err.message : String(err);
      }
    }
    try {
      const t = await makeThumb(bytes);
      if (!("trim" in f)) f.trim = t.trim;
      f.tscale = t.scale;
      await B().writeBytes(thumbPath(c, e.file), t.png);
    } catch {
      f.noThumb = true;
    }
  } catch (err) {
    f.error = err instanceof Error ? err.message : String(err);
  }
  meta.files[e.file] = f;
  markMeta(c, e.file);
  changed.yes = true;
  dropThumb(keyOf(c, e.file));
  return f;
}

/**
 * Brings several designs' facts up to date with a few in flight, calling
 * `each` as each one's facts arrive; stops starting new ones once `stop` says so.
 */
export async function ensureInfos(
  c: string,
  entries: readonly DesignEntry[],
  each: (e: DesignEntry, changed: boolean) => void,
  stop: () => boolean,
  inFlight = 4,
): Promise<boolean> {
  let next = 0;
  let any = false;
  const worker = async (): Promise<void> => {
    while (next < entries.length && !stop()) {
      const e = entries[next++];
      const changed = { yes: false };
      await ensureInfo(c, e, changed);
      if (changed.yes) any = true;
      if (!stop()) each(e, changed.yes);
    }
  };
  await Promise.all(Array.from({ length: Math.min(inFlight, entries.length) }, worker));
  return any;
}

export async function thumbOf(c: string, file: string): Promise<{ url: string; img: HTMLImageElement }> {
  const key = keyOf(c, file);
  const had = S.thumbs.get(key);
  if (had) return had;
  const bytes = await B().readBytes(thumbPath(c, file));
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "image/png" }));
  const img = new Image();
  img.src = url;
  await img.decode().catch(() => undefined);
  const t = { url, img };
  S.thumbs.set(key, t);
  return t;
}

export function dropThumb(key: string): void {
  const t = S.thumbs.get(key);
  if (t) URL.revokeObjectURL(t.url);
  S.thumbs.delete(key);
}

export function dropThumbs(c?: string): void {
  for (const key of [...S.thumbs.keys()]) if (c === undefined || key.startsWith(c + " / ")) dropThumb(key);
}
