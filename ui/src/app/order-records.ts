// Reading order sheet records back. The Order Sheets folder may sit on a
// shared drive anyone can edit, so every record passes `tidyRecord` before
// any of it reaches the screen or the sheet: only the expected fields are
// kept, numbers are forced to numbers and quantities to whole copies.
import { isRecord } from "./json";
import type { RecordPiece, RecordSheet as WrittenRecordSheet } from "./sheet-record";
import { baseName, join, ordersDir } from "./util";

export interface RecordItem {
  customer: string;
  file: string;
  qty: number;
}
/** A stored sheet as the history reads it: the written sheet less its filler tally. */
export type RecordSheet = Omit<WrittenRecordSheet, "fillers">;
export interface OrderRecord {
  name: string;
  created: string;
  dpi: number;
  depth: number;
  settings: Record<string, unknown>;
  items: RecordItem[];
  sheets: RecordSheet[];
}

/** A stored number, or text holding one; true counts 1; anything else 0. */
export function num(v: unknown): number {
  if (v === true) return 1;
  if (typeof v === "number") return Number.isFinite(v) ? v : 0;
  if (typeof v === "string" && v.trim() !== "") {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/** Empty when missing or null, else the stored value as text. */
export const text = (v: unknown): string => (v === undefined || v === null ? "" : String(v));

/** Whole copies, at least one. */
export function qtyOf(v: unknown): number {
  const n = Math.trunc(num(v));
  return n < 1 ? 1 : n;
}

const trueLike = (v: unknown): boolean =>
  v === true || (typeof v === "number" && v !== 0 && !Number.isNaN(v)) || (typeof v === "string" && v !== "");

/** Each entry of a stored list as an object: a missing list is empty, a junk entry one of defaults. */
const entries = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.map((e) => (isRecord(e) ? e : {})) : []);

const tidyPiece = (p: Record<string, unknown>): RecordPiece => ({
  customer: text(p.customer),
  file: text(p.file),
  x: num(p.x),
  y: num(p.y),
  w: num(p.w),
  h: num(p.h),
  turned: trueLike(p.turned),
});

const tidySheet = (s: Record<string, unknown>): RecordSheet => ({
  file: text(s.file),
  widthIn: num(s.widthIn),
  lengthIn: num(s.lengthIn),
  transfers: num(s.transfers),
  fillerCount: num(s.fillerCount),
  fill: num(s.fill),
  mb: num(s.mb),
  pieces: entries(s.pieces).map(tidyPiece),
});

/** The record as the screen may use it, from any parsed JSON value. */
export function tidyRecord(value: unknown): OrderRecord {
  const r = isRecord(value) ? value : {};
  return {
    name: text(r.name),
    created: text(r.created),
    dpi: num(r.dpi) || 300,
    depth: num(r.depth),
    settings: isRecord(r.settings) ? { ...r.settings } : {},
    items: entries(r.items).map((i) => ({ customer: text(i.customer), file: text(i.file), qty: qtyOf(i.qty) })),
    sheets: entries(r.sheets).map(tidySheet),
  };
}

/**
 * Reads the record file `file` in Order Sheets (only its last path part
 * counts); `name` is what the messages call it.
 */
export async function readRecord(file: string, name: string): Promise<OrderRecord> {
  const stored = await globalThis.Backend.readText(join(ordersDir(), baseName(String(file))));
  if (!stored) throw new Error(`${name} is no longer in the Order Sheets folder.`);
  return tidyRecord(JSON.parse(stored));
}

/** Reads "<name>.json" in Order Sheets; only the last part of name counts. */
export function loadRecord(name: string): Promise<OrderRecord> {
  const base = baseName(String(name));
  return readRecord(`${base}.json`, base);
}

/** Sheets first by `created`, latest text first; records without a real moment after them. */
export function newestFirst(a: OrderRecord, b: OrderRecord): number {
  const va = Number.isFinite(Date.parse(a.created));
  const vb = Number.isFinite(Date.parse(b.created));
  if (va !== vb) return va ? -1 : 1;
  return a.created < b.created ? 1 : a.created > b.created ? -1 : 0;
}
