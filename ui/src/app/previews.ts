// Sheet previews: a planned (or written) sheet drawn small, to scale, on the
// checkerboard of clear film, from the cached thumbnails and design facts
// alone. No print file is decoded, so previews redraw on every change.
//
// The painting works on any 2D drawing surface and takes what it looks up
// (thumbnails, colours, settings) as one record, so tests can run it against
// a recording surface; drawSheet binds it to a canvas and the state.
import { infoOf, type DesignFacts } from "./facts";
import { customerColor } from "./marks";
import type { PlannedSheet } from "./plan";
import { S } from "./state";
import { keyOf } from "./util";
import type { Rect } from "../engine/types";

export const PREVIEW_LOOK = {
  square: 8,
  checker: { light: ["#e2e8f0", "#f8fafc"], dark: ["#1e293b", "#0f172a"] } as const,
  mainBlock: "rgba(6,182,212,.35)",
  fillerBlock: "rgba(245,158,11,.45)",
  fillerLine: "#f59e0b",
  starFill: "#F5C542",
  starLine: "#1a1404",
  cutLine: "rgba(226,232,240,.9)",
  stripName: "#e2e8f0",
  stripFont: "600 11px sans-serif",
} as const;

/** The drawing calls a preview makes: a subset of CanvasRenderingContext2D. */
export type Surface = Pick<
  CanvasRenderingContext2D,
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "font"
  | "fillRect"
  | "strokeRect"
  | "drawImage"
  | "save"
  | "restore"
  | "translate"
  | "rotate"
  | "setTransform"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "closePath"
  | "fill"
  | "stroke"
  | "setLineDash"
  | "fillText"
  | "rect"
  | "clip"
>;

/** A thumbnail as drawn: anything the surface can draw with a width. */
export type Picture = CanvasImageSource & { width: number };

/** What a preview looks up while it paints. */
export interface PreviewLook {
  checker: string;
  trim: boolean;
  picture(customer: string, file: string): Picture | null;
  infoOf(customer: string, file: string): DesignFacts | null | undefined;
  color(customer: string): string;
}

// A canvas buffer past these sizes comes out blank (or costs hundreds of
// megabytes for a sheet many feet long), so a very long preview is drawn at
// a lower resolution and stretched to its size on screen instead.
export const MAX_BUFFER_SIDE = 32_767;
export const MAX_BUFFER_AREA = 16_777_216;

/**
 * Canvas size for a sheet shown widthCss screen pixels wide at the given
 * pixel ratio; `ratio` is the one in force, lowered for very long sheets.
 */
export function previewGeometry(
  W: number,
  H: number,
  widthCss: number,
  screenRatio: number,
): { scale: number; height: number; ratio: number; bufW: number; bufH: number } {
  const scale = widthCss / W;
  const height = Math.max(1, Math.round(H * scale));
  const ratio = Math.min(screenRatio, MAX_BUFFER_SIDE / height, MAX_BUFFER_SIDE / widthCss, Math.sqrt(MAX_BUFFER_AREA / (widthCss * height)));
  return { scale, height, ratio, bufW: Math.max(1, Math.round(widthCss * ratio)), bufH: Math.max(1, Math.round(height * ratio)) };
}

/** Ten corners from straight above, alternately out at r and in at 0.42 r. */
export function starPoints(cx: number, cy: number, r: number): [number, number][] {
  const out: [number, number][] = [];
  for (let i = 0; i < 10; i++) {
    const a = ((-90 + 36 * i) * Math.PI) / 180;
    const d = i % 2 ? 0.42 * r : r;
    out.push([cx + d * Math.cos(a), cy + d * Math.sin(a)]);
  }
  return out;
}

export function paintStar(g: Surface, cx: number, cy: number, r: number): void {
  g.beginPath();
  starPoints(cx, cy, r).forEach(([x, y], i) => (i ? g.lineTo(x, y) : g.moveTo(x, y)));
  g.closePath();
  g.fillStyle = PREVIEW_LOOK.starFill;
  g.strokeStyle = PREVIEW_LOOK.starLine;
  g.lineWidth = Math.max(0.6, 0.12 * r);
  g.fill();
  g.stroke();
}

// One tile of two squares by two per colour pair, made once: filling with
// it costs one call where square by square costs one per 8 px.
const tiles = new Map<string, CanvasPattern | null>();

function checkerPattern(g: Surface, a: string, b: string): CanvasPattern | null {
  const key = `${a}${b}`;
  if (tiles.has(key)) return tiles.get(key) ?? null;
  if (typeof document === "undefined" || !("createPattern" in g)) return null;
  const q = PREVIEW_LOOK.square;
  const tile = document.createElement("canvas");
  tile.width = tile.height = 2 * q;
  const t = tile.getContext("2d");
  if (!t) return null;
  t.fillStyle = b;
  t.fillRect(0, 0, 2 * q, 2 * q);
  t.fillStyle = a;
  t.fillRect(q, 0, q, q);
  t.fillRect(0, q, q, q);
  const pattern = (g as CanvasRenderingContext2D).createPattern(tile, "repeat");
  tiles.set(key, pattern);
  return pattern;
}

function paintChecker(g: Surface, w: number, h: number, checker: string, rows?: Rows): void {
  const [a, b] = checker === "light" ? PREVIEW_LOOK.checker.light : PREVIEW_LOOK.checker.dark;
  const pattern = checkerPattern(g, a, b);
  if (pattern) {
    // The pattern is laid from the surface's origin whatever the rectangle.
    g.fillStyle = pattern;
    if (rows) g.fillRect(0, rows.top, w, Math.min(h, rows.bottom) - rows.top);
    else g.fillRect(0, 0, w, h);
    return;
  }
  const q = PREVIEW_LOOK.square;
  g.fillStyle = b;
  g.fillRect(0, 0, w, h);
  g.fillStyle = a;
  for (let y = 0; y < h; y += q) {
    for (let x = (y / q) % 2 ? 0 : q; x < w; x += 2 * q) g.fillRect(x, y, q, q);
  }
}

/** The whole image, or the trim box while trimming is on and one is known. */
export function cropBox(info: DesignFacts, trim: boolean): Rect {
  const t = info.trim;
  return trim && t ? { x: t.x, y: t.y, w: t.w, h: t.h } : { x: 0, y: 0, w: info.w ?? 0, h: info.h ?? 0 };
}

/** The source rectangle in thumbnail pixels for a crop box of the design. */
export function thumbSource(info: DesignFacts | null | undefined, pic: { width: number }, box: Rect): Rect {
  const s = info?.tscale ?? (info?.w ? pic.width / info.w : 1);
  return { x: box.x * s, y: box.y * s, w: Math.max(1, box.w * s), h: Math.max(1, box.h * s) };
}

function paintPicture(g: Surface, pic: Picture, src: Rect, X: number, Y: number, Wd: number, Ht: number, turned: boolean): void {
  if (!turned) {
    g.drawImage(pic, src.x, src.y, src.w, src.h, X, Y, Wd, Ht);
    return;
  }
  // A quarter turn counter-clockwise: the art's top edge runs up the left
  // side, as the sheet writer turns it.
  g.save();
  g.translate(X, Y + Ht);
  g.rotate(-Math.PI / 2);
  g.drawImage(pic, src.x, src.y, src.w, src.h, 0, 0, Ht, Wd);
  g.restore();
}

/** Rows of a preview in screen pixels, from top (inclusive) to bottom (exclusive). */
export interface Rows {
  top: number;
  bottom: number;
}

/**
 * Paints the sheet in screen pixels; the caller has scaled the surface by the
 * pixel ratio. With `rows`, only that band is painted: everything is clipped
 * to it and copies wholly outside it (by more than `reach`, how far a scaled
 * picture's smoothing can spill) are skipped, so painting a long sheet band
 * by band, with bands on whole buffer pixels, gives the pixels of one
 * painting of the whole.
 */
export function paintSheet(g: Surface, sh: PlannedSheet, widthCss: number, look: PreviewLook, rows?: Rows, reach = 2): void {
  const { scale, height } = previewGeometry(sh.W, sh.H, widthCss, 1);
  if (rows) {
    g.save();
    g.beginPath();
    g.rect(0, rows.top, widthCss, rows.bottom - rows.top);
    g.clip();
    paintChecker(g, widthCss, height, look.checker, rows);
  } else paintChecker(g, widthCss, height, look.checker);
  for (const c of sh.placed) {
    const X = c.x * scale;
    const Y = c.y * scale;
    const Wd = c.w * scale;
    const Ht = c.h * scale;
    if (rows && (Y + Ht + reach <= rows.top || Y - reach >= rows.bottom)) continue;
    if (c.filler) {
      const f = c.filler;
      const pic = look.picture(f.customer, f.file);
      if (pic && pic.width > 0) paintPicture(g, pic, thumbSource(f.info, pic, cropBox(f.info, look.trim)), X, Y, Wd, Ht, c.turned);
      else {
        g.fillStyle = PREVIEW_LOOK.fillerBlock;
        g.fillRect(X, Y, Wd, Ht);
      }
      g.strokeStyle = PREVIEW_LOOK.fillerLine;
      g.lineWidth = 1;
      g.strokeRect(X + 0.5, Y + 0.5, Math.max(0, Wd - 1), Math.max(0, Ht - 1));
      if (Math.min(Wd, Ht) >= 32) paintStar(g, X + Wd - 8, Y + 8, 5.5);
      continue;
    }
    const { customer, file } = c.row.item;
    const pic = look.picture(customer, file);
    if (!pic || !(pic.width > 0)) {
      g.fillStyle = PREVIEW_LOOK.mainBlock;
      g.fillRect(X, Y, Wd, Ht);
      continue;
    }
    paintPicture(g, pic, thumbSource(c.row.info, pic, c.row.box), X, Y, Wd, Ht, c.turned);
    if (Math.min(Wd, Ht) >= 16) {
      g.fillStyle = look.color(customer);
      g.fillRect(X + 2, Y + 2, Math.min(7, 0.2 * Wd), Math.min(7, 0.2 * Ht));
    }
  }
  if (sh.cuts.length) {
    g.save();
    g.setLineDash([5, 4]);
    g.strokeStyle = PREVIEW_LOOK.cutLine;
    g.lineWidth = 1;
    for (const y of sh.cuts) {
      g.beginPath();
      g.moveTo(0, y * scale);
      g.lineTo(widthCss, y * scale);
      g.stroke();
    }
    g.restore();
  }
  g.fillStyle = PREVIEW_LOOK.stripName;
  g.font = PREVIEW_LOOK.stripFont;
  for (const b of sh.bands) g.fillText(b.name, 4, Math.max(12, b.y * scale + 12));
  if (rows) g.restore();
}

/** The look of the page: the checker setting, the thumbnail cache and loaded facts. */
export function pageLook(infoOf: PreviewLook["infoOf"]): PreviewLook {
  return {
    checker: S.settings?.checker === "light" ? "light" : "dark",
    trim: S.settings?.trim ?? true,
    picture: (customer, file) => S.thumbs.get(keyOf(customer, file))?.img ?? null,
    infoOf,
    color: customerColor,
  };
}

/** Draws sh into the canvas, widthCss screen pixels wide, sharp at the screen's pixel ratio. */
export function drawSheet(canvas: HTMLCanvasElement, sh: PlannedSheet, widthCss: number, look: PreviewLook = pageLook(infoOf)): void {
  const geo = previewGeometry(sh.W, sh.H, widthCss, globalThis.devicePixelRatio || 1);
  canvas.width = geo.bufW;
  canvas.height = geo.bufH;
  canvas.style.width = `${widthCss}px`;
  canvas.style.height = `${geo.height}px`;
  const g = canvas.getContext("2d");
  if (!g) return;
  g.setTransform(geo.ratio, 0, 0, geo.ratio, 0, 0);
  paintSheet(g, sh, widthCss, look);
}

/** A written sheet as the order sheet record keeps it. */
export interface RecordSheet {
  widthIn: number;
  lengthIn: number;
  pieces: { customer: string; file: string; x: number; y: number; w: number; h: number; turned?: boolean }[];
}

/**
 * A record's sheet as a sheet to draw: its pieces as main copies with the
 * loaded facts; without facts the crop box is the piece's own upright size.
 * Records keep no cut lines or strip names.
 */
export function recordSheet(sheet: RecordSheet, dpi: number, trim: boolean, infoOf: PreviewLook["infoOf"]): PlannedSheet {
  return {
    W: Math.round(sheet.widthIn * dpi),
    H: Math.round(sheet.lengthIn * dpi),
    placed: sheet.pieces.map((p) => {
      const turned = !!p.turned;
      const found = infoOf(p.customer, p.file);
      const box = found ? cropBox(found, trim) : { x: 0, y: 0, w: turned ? p.h : p.w, h: turned ? p.w : p.h };
      const info = found ?? ({ w: box.w, h: box.h } as DesignFacts);
      return { row: { item: { customer: p.customer, file: p.file, qty: 1 }, info, box, pw: box.w, ph: box.h }, x: p.x, y: p.y, w: p.w, h: p.h, turned };
    }),
    cuts: [],
    bands: [],
  };
}

/** Draws every sheet of a record into the canvases marked `[sel="<index>"]`; a missing canvas is skipped. */
export function drawRecord(
  r: { dpi: number; settings?: { trim?: boolean }; sheets: RecordSheet[] },
  sel: string,
  width: number,
  look: PreviewLook = pageLook(infoOf),
): void {
  r.sheets.forEach((sheet, n) => {
    const canvas = document.querySelector<HTMLCanvasElement>(`[${sel}="${n}"]`);
    if (!canvas) return;
    drawSheet(canvas, recordSheet(sheet, r.dpi, !!r.settings?.trim, look.infoOf), width, look);
  });
}
