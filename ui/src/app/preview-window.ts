// The sheet panel's previews, painted only where they can be seen. A long
// sheet's preview is many screens tall, so it is shown as a column of tiles,
// one canvas per band of rows, and a tile is made and painted only when its
// band is in view (or one band either side of the view, painted once the
// frame that shows the view is out); scrolling makes and paints the bands
// coming into view. No buffer of the whole sheet is
// ever made: a preview 28,000 rows tall would cost tens of megabytes, made
// and cleared again whenever an edit changes the sheet's length. A preview
// whose sheet, size and pictures are what it already shows is left as it is;
// one that changed keeps the tiles in view (same size: emptied and painted
// again, no new buffer) and drops the others.
//
// Bands start and end on whole buffer pixels and each tile is painted
// shifted by its band's first row, so the tiles hold, row for row, the
// pixels of one painting of the whole sheet.
import { paintSheet, previewGeometry, type PreviewLook, type Rows } from "./previews";
import type { PlannedSheet } from "./plan";
import { keyOf } from "./util";

/** Rows of a band, in buffer pixels. */
export const BAND_PX = 256;

interface Shown {
  signature: Signature;
  /** The buffer's size, as one canvas of the whole sheet would have it. */
  bufW: number;
  bufH: number;
  sheet: PlannedSheet;
  width: number;
  look: PreviewLook;
  /** The pixel ratio in force and the height on screen, as previewGeometry gave them. */
  ratio: number;
  height: number;
  /** One flag per band: painted already. */
  painted: Uint8Array;
}

const shown = new WeakMap<HTMLElement, Shown>();
/** The tiles of a preview, by band. */
const tilesOf = new WeakMap<HTMLElement, Map<number, HTMLCanvasElement>>();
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
 * Everything a painting of sh reads: the sheet, its designs and the look as
 * text, and every copy as six numbers (its design's row in the text, place,
 * size and turn). Two paintings with equal signatures put down the same
 * pixels. The copies are numbers, not text, because a sheet of a thousand
 * copies is compared on every draw.
 */
export interface Signature {
  head: string;
  copies: Float64Array;
}

export function previewSignature(sh: PlannedSheet, width: number, ratio: number, look: PreviewLook): Signature {
  // A plan hands every copy of one item the same row (and of one filler the
  // same filler), so designs are found by identity; two objects of one design
  // get two equal rows, which only costs a repaint when that changes.
  const designs = new Map<object, number>();
  const table: string[] = [];
  const design = (of: object, kind: string, customer: string, file: string, describe: () => string): number => {
    let n = designs.get(of);
    if (n === undefined) {
      designs.set(of, (n = table.length));
      const pic = look.picture(customer, file);
      table.push(`${JSON.stringify(`${kind}${keyOf(customer, file)}`)}:${pictureId(pic)}:${pic?.width ?? -1}:${look.color(customer)}:${describe()}`);
    }
    return n;
  };
  const copies = new Float64Array(6 * sh.placed.length);
  sh.placed.forEach((c, k) => {
    const n = c.filler
      ? design(c.filler, "f", c.filler.customer, c.filler.file, () => {
          const i = c.filler.info;
          return JSON.stringify([i.w, i.h, i.trim, i.tscale]);
        })
      : design(c.row, "m", c.row.item.customer, c.row.item.file, () => JSON.stringify([c.row.info.w, c.row.info.tscale, c.row.box]));
    const at = 6 * k;
    copies[at] = n;
    copies[at + 1] = c.x;
    copies[at + 2] = c.y;
    copies[at + 3] = c.w;
    copies[at + 4] = c.h;
    copies[at + 5] = c.turned ? 1 : 0;
  });
  const head = [
    `${sh.W}x${sh.H}@${width}x${ratio}`,
    `${look.checker}:${look.trim}`,
    sh.cuts.join(","),
    JSON.stringify(sh.bands),
    table.join(";"),
  ].join("|");
  return { head, copies };
}

export function sameSignature(a: Signature, b: Signature): boolean {
  if (a.head !== b.head || a.copies.length !== b.copies.length) return false;
  for (let i = 0; i < a.copies.length; i++) if (a.copies[i] !== b.copies[i]) return false;
  return true;
}

/**
 * The bands (by number) a preview of the given buffer height needs for rows
 * top..bottom on screen, and `margin` bands more either side.
 */
export function bandsFor(bufH: number, ratio: number, top: number, bottom: number, margin = 1): number[] {
  const count = Math.ceil(bufH / BAND_PX);
  const first = Math.max(0, Math.floor((top * ratio) / BAND_PX) - margin);
  const last = Math.min(count - 1, Math.floor((bottom * ratio) / BAND_PX) + margin);
  const out: number[] = [];
  for (let k = first; k <= last; k++) out.push(k);
  return out;
}

/** The rows of band k in screen pixels; the last band runs a row past the preview's end. */
export function bandRows(k: number, count: number, ratio: number, height: number): Rows {
  return { top: (k * BAND_PX) / ratio, bottom: k === count - 1 ? height + 1 : ((k + 1) * BAND_PX) / ratio };
}

/** The rows of the preview in view inside the scrolling body, in the preview's screen pixels; null when it is not laid out. */
function rowsInView(view: HTMLElement, body: HTMLElement, height: number): { top: number; bottom: number } | null {
  const r = view.getBoundingClientRect();
  if (!(r.height > 0)) return null;
  const v = body.getBoundingClientRect();
  const k = height / r.height;
  const top = Math.max(v.top, 0);
  const bottom = Math.min(v.bottom, globalThis.innerHeight || v.bottom);
  return { top: (top - r.top) * k, bottom: (bottom - r.top) * k };
}

/** Buffer rows of band k: 256, or what is left at the end. */
const bandHeight = (k: number, bufH: number): number => Math.min(BAND_PX, bufH - k * BAND_PX);

/** The tile of band k, sized for it and emptied; made when there is none. */
function tileFor(view: HTMLElement, k: number, s: Shown): HTMLCanvasElement {
  let tiles = tilesOf.get(view);
  if (!tiles) tilesOf.set(view, (tiles = new Map()));
  const rows = bandHeight(k, s.bufH);
  let tile = tiles.get(k);
  if (!tile) {
    tile = document.createElement("canvas");
    tile.dataset.band = String(k);
    tiles.set(k, tile);
    view.append(tile);
  }
  if (tile.width !== s.bufW || tile.height !== rows) {
    // A new size gives a new, clear buffer.
    tile.width = s.bufW;
    tile.height = rows;
  } else {
    const g = tile.getContext("2d");
    g?.setTransform(1, 0, 0, 1, 0, 0);
    g?.clearRect(0, 0, s.bufW, rows);
  }
  const top = `${(k * BAND_PX) / s.ratio}px`;
  const height = `${rows / s.ratio}px`;
  if (tile.style.top !== top) tile.style.top = top;
  if (tile.style.height !== height) tile.style.height = height;
  return tile;
}

function paintInView(view: HTMLElement, body: HTMLElement, s: Shown, margin = 1): void {
  const count = s.painted.length;
  const seen = rowsInView(view, body, s.height);
  // Not laid out (a hidden panel): no place is known, so all of it.
  const bands = seen ? bandsFor(s.bufH, s.ratio, seen.top, seen.bottom, margin) : [...s.painted.keys()];
  for (const k of bands) {
    if (s.painted[k]) continue;
    const g = tileFor(view, k, s).getContext("2d");
    if (!g) continue;
    // The tile's first row is row k × BAND_PX of the whole painting.
    g.setTransform(s.ratio, 0, 0, s.ratio, 0, -k * BAND_PX);
    // Two buffer pixels of reach, and never under two screen pixels.
    paintSheet(g, s.sheet, s.width, s.look, bandRows(k, count, s.ratio, s.height), Math.max(2, 2 / s.ratio));
    s.painted[k] = 1;
  }
}

function watch(body: HTMLElement): void {
  if (watched.has(body)) return;
  watched.add(body);
  const more = (): void => {
    for (const view of body.querySelectorAll<HTMLElement>("[data-sheet]")) {
      const s = shown.get(view);
      if (s) paintInView(view, body, s);
    }
  };
  body.addEventListener("scroll", more, { passive: true });
  globalThis.addEventListener("resize", more);
}

/**
 * Readies the preview for sh, widthCss screen pixels wide at the screen's
 * pixel ratio: when what it shows differs, sized, its painted bands marked
 * to paint again and tiles kept only where they will be painted now (the
 * bands in view, found by the first paint). Writes only; nothing here reads
 * the layout.
 */
function ready(view: HTMLElement, sh: PlannedSheet, widthCss: number, look: PreviewLook): Shown {
  const geo = previewGeometry(sh.W, sh.H, widthCss, globalThis.devicePixelRatio || 1);
  const signature = previewSignature(sh, widthCss, geo.ratio, look);
  const old = shown.get(view);
  if (old && sameSignature(old.signature, signature)) {
    // The same sheet again: its pixels stay.
    old.sheet = sh;
    old.look = look;
    return old;
  }
  const w = `${widthCss}px`;
  const h = `${geo.height}px`;
  if (view.style.width !== w) view.style.width = w;
  if (view.style.height !== h) view.style.height = h;
  const s: Shown = {
    signature,
    bufW: geo.bufW,
    bufH: geo.bufH,
    sheet: sh,
    width: widthCss,
    look,
    ratio: geo.ratio,
    height: geo.height,
    painted: new Uint8Array(Math.ceil(geo.bufH / BAND_PX)),
  };
  shown.set(view, s);
  return s;
}

/** Drops the tiles of bands the last paint did not paint: what they hold is of an older sheet. */
function dropStale(view: HTMLElement, s: Shown): void {
  const tiles = tilesOf.get(view);
  if (!tiles) return;
  for (const [k, tile] of tiles) {
    if (s.painted[k]) continue;
    tile.remove();
    tiles.delete(k);
  }
}

/**
 * Shows each sheet in its preview element, widthCss screen pixels wide at
 * the screen's pixel ratio, painting the part in view inside the scrolling
 * body now and the rest as it is scrolled into view. Every preview is sized
 * before any is painted, so the page is laid out once, not once per sheet.
 */
export function showSheets(body: HTMLElement, shows: readonly { view: HTMLElement; sheet: PlannedSheet }[], widthCss: number, look: PreviewLook): void {
  const readied = shows.map(({ view, sheet }) => ready(view, sheet, widthCss, look));
  watch(body);
  shows.forEach(({ view }, i) => {
    // What is on screen now; the band either side, painted ahead of
    // scrolling, can wait until this frame is shown.
    paintInView(view, body, readied[i], 0);
    dropStale(view, readied[i]);
  });
  afterFrame(() => {
    shows.forEach(({ view }, i) => {
      if (shown.get(view) === readied[i] && view.isConnected) paintInView(view, body, readied[i]);
    });
  });
}

/** Runs f once the next frame has been shown (a task queued from its animation frame). */
function afterFrame(f: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(f, 0));
  else setTimeout(f, 0);
}
