// The sheet panel's previews, painted only where they can be seen. A long
// sheet's preview is many screens tall and most draws of the panel change
// nothing in it, so a canvas is painted in bands of rows: on a draw, the
// bands in view (and one either side); on scrolling, the bands coming into
// view. A canvas whose sheet, size and pictures are what it already shows is
// left as it is.
//
// Bands start and end on whole buffer pixels and paintSheet clips to them,
// so a preview painted band by band holds the pixels of one whole painting.
import { paintSheet, previewGeometry, type PreviewLook, type Rows } from "./previews";
import type { PlannedSheet } from "./plan";
import { keyOf } from "./util";

/** Rows of a band, in buffer pixels. */
export const BAND_PX = 256;

interface Shown {
  signature: string;
  sheet: PlannedSheet;
  width: number;
  look: PreviewLook;
  /** The pixel ratio in force and the height on screen, as previewGeometry gave them. */
  ratio: number;
  height: number;
  /** One flag per band: painted already. */
  painted: Uint8Array;
}

const shown = new WeakMap<HTMLCanvasElement, Shown>();
const watched = new WeakSet<HTMLElement>();

// Pictures by identity: a thumbnail loaded again is a different picture.
const pictureIds = new WeakMap<object, number>();
let nextPicture = 1;
const pictureId = (pic: object | null): number => {
  if (!pic) return 0;
  let id = pictureIds.get(pic);
  if (id === undefined) pictureIds.set(pic, (id = nextPicture++));
  return id;
};

/**
 * Everything a painting of sh reads, as text: two paintings with equal
 * signatures put down the same pixels.
 */
export function previewSignature(sh: PlannedSheet, width: number, ratio: number, look: PreviewLook): string {
  const designs = new Map<string, number>();
  const table: string[] = [];
  const design = (kind: string, customer: string, file: string, describe: () => string): number => {
    const key = `${kind}${keyOf(customer, file)}`;
    let n = designs.get(key);
    if (n === undefined) {
      designs.set(key, (n = table.length));
      const pic = look.picture(customer, file);
      table.push(`${JSON.stringify(key)}:${pictureId(pic)}:${pic?.width ?? -1}:${look.color(customer)}:${describe()}`);
    }
    return n;
  };
  const copies = sh.placed.map((c) => {
    const n = c.filler
      ? design("f", c.filler.customer, c.filler.file, () => {
          const i = c.filler.info;
          return JSON.stringify([i.w, i.h, i.trim, i.tscale]);
        })
      : design("m", c.row.item.customer, c.row.item.file, () => JSON.stringify([c.row.info.w, c.row.info.tscale, c.row.box]));
    return `${n},${c.x},${c.y},${c.w},${c.h},${c.turned ? 1 : 0}`;
  });
  return [
    `${sh.W}x${sh.H}@${width}x${ratio}`,
    `${look.checker}:${look.trim}`,
    sh.cuts.join(","),
    JSON.stringify(sh.bands),
    table.join(";"),
    copies.join(";"),
  ].join("|");
}

/** The bands (by number) a preview of the given buffer height needs for rows top..bottom on screen. */
export function bandsFor(bufH: number, ratio: number, top: number, bottom: number): number[] {
  const count = Math.ceil(bufH / BAND_PX);
  const first = Math.max(0, Math.floor((top * ratio) / BAND_PX) - 1);
  const last = Math.min(count - 1, Math.floor((bottom * ratio) / BAND_PX) + 1);
  const out: number[] = [];
  for (let k = first; k <= last; k++) out.push(k);
  return out;
}

/** The rows of band k in screen pixels; the last band runs a row past the preview's end. */
export function bandRows(k: number, count: number, ratio: number, height: number): Rows {
  return { top: (k * BAND_PX) / ratio, bottom: k === count - 1 ? height + 1 : ((k + 1) * BAND_PX) / ratio };
}

/** The rows of the canvas in view inside the scrolling body, in the preview's screen pixels; null when it is not laid out. */
function rowsInView(canvas: HTMLCanvasElement, body: HTMLElement, height: number): { top: number; bottom: number } | null {
  const r = canvas.getBoundingClientRect();
  if (!(r.height > 0)) return null;
  const v = body.getBoundingClientRect();
  const k = height / r.height;
  const top = Math.max(v.top, 0);
  const bottom = Math.min(v.bottom, globalThis.innerHeight || v.bottom);
  return { top: (top - r.top) * k, bottom: (bottom - r.top) * k };
}

function paintInView(canvas: HTMLCanvasElement, body: HTMLElement, s: Shown): void {
  const count = s.painted.length;
  const view = rowsInView(canvas, body, s.height);
  // Not laid out (a hidden panel): no place is known, so all of it.
  const bands = view ? bandsFor(canvas.height, s.ratio, view.top, view.bottom) : [...s.painted.keys()];
  const todo = bands.filter((k) => !s.painted[k]);
  if (!todo.length) return;
  const g = canvas.getContext("2d");
  if (!g) return;
  g.setTransform(s.ratio, 0, 0, s.ratio, 0, 0);
  for (const k of todo) {
    // Two buffer pixels of reach, and never under two screen pixels.
    paintSheet(g, s.sheet, s.width, s.look, bandRows(k, count, s.ratio, s.height), Math.max(2, 2 / s.ratio));
    s.painted[k] = 1;
  }
}

function watch(body: HTMLElement): void {
  if (watched.has(body)) return;
  watched.add(body);
  const more = (): void => {
    for (const canvas of body.querySelectorAll<HTMLCanvasElement>("canvas[data-sheet]")) {
      const s = shown.get(canvas);
      if (s) paintInView(canvas, body, s);
    }
  };
  body.addEventListener("scroll", more, { passive: true });
  globalThis.addEventListener("resize", more);
}

/**
 * Readies the canvas for sh, widthCss screen pixels wide at the screen's
 * pixel ratio: sized and emptied when what it shows differs. Writes only;
 * nothing here reads the layout.
 */
function ready(canvas: HTMLCanvasElement, sh: PlannedSheet, widthCss: number, look: PreviewLook): Shown {
  const geo = previewGeometry(sh.W, sh.H, widthCss, globalThis.devicePixelRatio || 1);
  const signature = previewSignature(sh, widthCss, geo.ratio, look);
  const old = shown.get(canvas);
  if (old?.signature === signature && canvas.width === geo.bufW && canvas.height === geo.bufH) {
    // The same sheet again: its pixels stay.
    old.sheet = sh;
    old.look = look;
    return old;
  }
  if (canvas.width !== geo.bufW || canvas.height !== geo.bufH) {
    canvas.width = geo.bufW;
    canvas.height = geo.bufH;
  } else {
    // Same size: emptied in place, which leaves the page's layout alone.
    const g = canvas.getContext("2d");
    g?.setTransform(1, 0, 0, 1, 0, 0);
    g?.clearRect(0, 0, geo.bufW, geo.bufH);
  }
  const w = `${widthCss}px`;
  const h = `${geo.height}px`;
  if (canvas.style.width !== w) canvas.style.width = w;
  if (canvas.style.height !== h) canvas.style.height = h;
  const s: Shown = {
    signature,
    sheet: sh,
    width: widthCss,
    look,
    ratio: geo.ratio,
    height: geo.height,
    painted: new Uint8Array(Math.ceil(geo.bufH / BAND_PX)),
  };
  shown.set(canvas, s);
  return s;
}

/**
 * Shows each sheet in its canvas, widthCss screen pixels wide at the
 * screen's pixel ratio, painting the part in view inside the scrolling body
 * now and the rest as it is scrolled into view. Every canvas is sized before
 * any is placed, so the page is laid out once, not once per canvas.
 */
export function showSheets(body: HTMLElement, shows: readonly { canvas: HTMLCanvasElement; sheet: PlannedSheet }[], widthCss: number, look: PreviewLook): void {
  const readied = shows.map(({ canvas, sheet }) => ready(canvas, sheet, widthCss, look));
  watch(body);
  shows.forEach(({ canvas }, i) => paintInView(canvas, body, readied[i]));
}
