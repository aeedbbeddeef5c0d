// The order sheet record, "<name>.json" in Order Sheets: what a creation
// made, in a fixed field order, one space of indentation per level. Each
// item and piece keeps customer and file apart so renaming either can be
// carried into old records. Gap Fillers are counted per sheet but never
// listed among the pieces.
import type { BuiltSheet, SheetBuild } from "../backend/types";
import type { Mode } from "../engine/types";
import type { Settings } from "../settings/defaults";
import type { SheetItem } from "./state";
import { splitKey } from "./util";

export interface RecordPiece {
  customer: string;
  file: string;
  x: number;
  y: number;
  w: number;
  h: number;
  turned: boolean;
}

export interface RecordSheet {
  file: string;
  widthIn: number;
  lengthIn: number;
  transfers: number;
  fillerCount: number;
  fillers: { name: string; count: number }[];
  fill: number;
  mb: number;
  pieces: RecordPiece[];
}

export interface RecordSettings {
  widthIn: number;
  lengthIn: number;
  padToLength: boolean;
  edgeIn: number;
  gapIn: number;
  trim: boolean;
  turn: boolean;
  stripDust: boolean;
  layoutMode: Mode;
  fillGaps: boolean;
}

export interface OrderRecord {
  name: string;
  created: string;
  dpi: number;
  depth: number;
  layoutMode: Mode;
  fillGaps: boolean;
  fillerCount: number;
  settings: RecordSettings;
  items: SheetItem[];
  sheets: RecordSheet[];
}

/** One sheet's entry, its file name still empty. */
export function sheetEntry(s: Pick<BuiltSheet, "size" | "widthIn" | "lengthIn" | "widthPx" | "heightPx" | "pieces">): RecordSheet {
  const fillers: { name: string; count: number }[] = [];
  let transfers = 0;
  let fillerCount = 0;
  let covered = 0;
  for (const p of s.pieces) {
    covered += p.w * p.h;
    if (!p.filler) {
      transfers++;
      continue;
    }
    fillerCount++;
    const seen = fillers.find((f) => f.name === p.itemNumber);
    if (seen) seen.count++;
    else fillers.push({ name: p.itemNumber, count: 1 });
  }
  const area = s.widthPx * s.heightPx;
  return {
    file: "",
    widthIn: s.widthIn,
    lengthIn: s.lengthIn,
    transfers,
    fillerCount,
    fillers,
    fill: area > 0 ? Math.round((covered / area) * 100) : 0,
    mb: Math.round(s.size / 104857.6) / 10,
    pieces: s.pieces
      .filter((p) => !p.filler)
      .map((p) => ({ ...splitKey(p.itemNumber), x: p.x, y: p.y, w: p.w, h: p.h, turned: !!p.turned })),
  };
}

/** The record of a build, its name and file names still empty; every field in its written order. */
export function makeRecord(build: Pick<SheetBuild, "dpi" | "depth" | "sheets">, settings: Settings, mode: Mode, items: readonly SheetItem[], created: Date): OrderRecord {
  const sheets = build.sheets.map(sheetEntry);
  const fillGaps = !!settings.fillGaps;
  return {
    name: "",
    created: created.toISOString(),
    dpi: build.dpi,
    depth: build.depth,
    layoutMode: mode,
    fillGaps,
    fillerCount: sheets.reduce((n, s) => n + s.fillerCount, 0),
    settings: {
      widthIn: settings.widthIn,
      lengthIn: settings.lengthIn || 0,
      padToLength: !!settings.padToLength,
      edgeIn: settings.edgeIn,
      gapIn: settings.gapIn,
      trim: !!settings.trim,
      turn: mode === "tight" || mode === "bands",
      stripDust: settings.stripDust !== false,
      layoutMode: mode,
      fillGaps,
    },
    items: items.map((it) => ({ customer: it.customer, file: it.file, qty: it.qty })),
    sheets,
  };
}

/** The record as written: pretty-printed with one space per level. */
export const recordText = (r: OrderRecord): string => JSON.stringify(r, null, 1);
