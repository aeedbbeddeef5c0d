// Design facts: one small record per design file, kept per customer folder
// in ".designs.json", so the grid and the sheet plan know sizes, DPI, trim
// boxes and problems without decoding any PNG. Facts are redone only when a
// file's listed size or time changes, when they are of an older version,
// when they failed, or when their thumbnail went missing.
//
// This module owns S.meta and S.metaDirty. Several computers may share a
// library, so a save writes back only the designs this computer changed, on
// top of the file as it is on disk at that moment.
import type { InspectedFacts, ProfileFacts } from "../backend/types";
import { S, type DesignEntry } from "./state";
import { dropThumb, thumbPath, THUMBS_DIR } from "./thumbs";
import { customerDir, errText, join, keyOf } from "./util";

// The header reader also refuses non-PNG files before an import (on a file's head).
export { pngHeader, HEADER_TEXTS, type PngHeader } from "../design/png-header";

/** Facts of any other version are read again. */
export const INFO_V = 3;
/** Larger designs (width × height) are not decoded for their card; the engine applies it. */
export const INSPECT_MAX_PX = 40_000_000;

export const FACTS_FILE = ".designs.json";

export interface DesignFacts extends InspectedFacts {
  v: number;
  size: number;
  modified: number;
  /** The DPI chosen in the app as a print width. */
  dpiSet?: number;
  filler?: boolean;
  shopFiller?: boolean;
}

/** The facts file: `files` and whatever other members the file holds. */
export interface FactsFile {
  files: Record<string, DesignFacts>;
  [member: string]: unknown;
}

/** The changed flag ensureInfo sets when it rewrote facts. */
export interface Changed {
  yes: boolean;
}

const B = () => globalThis.Backend;
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export const factsPath = (customer: string): string => join(customerDir(customer), FACTS_FILE);

/** The facts file as on disk now; missing, unreadable or damaged counts as no facts. */
export async function readMetaFile(customer: string): Promise<FactsFile> {
  let parsed: unknown;
  try {
    const text = await B().readText(factsPath(customer));
    parsed = text === null ? undefined : JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  const meta: FactsFile = { files: {} };
  if (isRecord(parsed)) Object.assign(meta, parsed);
  if (!isRecord(meta.files)) meta.files = {};
  return meta;
}

/** The customer's facts in memory, read from disk on first use. */
export async function loadMeta(customer: string): Promise<FactsFile> {
  const have = S.meta[customer];
  if (have) return have;
  const read = await readMetaFile(customer);
  // Several facts passes may load the same customer at once: the first
  // record kept is the one they all fill.
  return (S.meta[customer] ??= read);
}

export function markMeta(customer: string, file: string): void {
  (S.metaDirty[customer] ??= new Set()).add(file);
}

/**
 * Merges this computer's changed facts into the file as it is on disk now
 * and writes it. The merged record becomes the customer's facts in memory,
 * so changes made on other computers are known here from then on. A failed
 * write reaches the caller; the changed marks are gone by then.
 */
export async function saveMeta(customer: string): Promise<void> {
  const disk = await readMetaFile(customer);
  // Taken after the read, in one step with the merge: facts marked while the
  // file was being read are merged too, never forgotten unsaved.
  const dirty = S.metaDirty[customer] ?? new Set<string>();
  const mine = S.meta[customer]?.files ?? {};
  for (const file of dirty) {
    if (Object.hasOwn(mine, file)) disk.files[file] = mine[file];
    else delete disk.files[file];
  }
  delete S.metaDirty[customer];
  S.meta[customer] = disk;
  await B().writeText(factsPath(customer), JSON.stringify(disk, null, 1));
}

/** The facts in memory, or null; reads nothing. */
export function infoOf(customer: string, file: string): DesignFacts | null {
  const f = S.meta[customer]?.files[file];
  return isRecord(f) ? f : null;
}

function fresh(old: DesignFacts | undefined, entry: DesignEntry): old is DesignFacts {
  return isRecord(old) && old.v === INFO_V && old.size === entry.size && old.modified === entry.modified && old.error === undefined;
}

// The order the fields are written in; the first six are the library's own.
const INSPECTED: (keyof InspectedFacts)[] = ["w", "h", "dpi", "depth", "profile", "trim", "halo", "softPct", "exact", "tscale", "noThumb", "error"];

/** New facts from the listing, the marks set in the app, and what inspecting found. */
export function newFacts(old: DesignFacts | undefined, entry: DesignEntry, found: InspectedFacts): DesignFacts {
  const facts: DesignFacts = { v: INFO_V, size: entry.size, modified: entry.modified };
  if (isRecord(old)) {
    if (old.dpiSet !== undefined && old.dpiSet !== null) facts.dpiSet = old.dpiSet;
    // A mark taken off is dropped rather than carried as false.
    if (old.filler === true) facts.filler = true;
    if (old.shopFiller === true) facts.shopFiller = true;
  }
  const read = found.w !== undefined;
  const out = facts as unknown as Record<string, unknown>;
  for (const key of INSPECTED) {
    let value: unknown = found[key];
    if (key === "dpi" && read && value === undefined) value = null; // a read file says it has none
    if (key === "profile" && isRecord(value)) {
      const p = value as unknown as ProfileFacts;
      value = { kind: p.kind, space: p.space, name: p.name, srgbLike: p.srgbLike, key: p.key };
    }
    if (value !== undefined) out[key] = value;
  }
  return facts;
}

/** The file names in a customer's ".thumbs" folder, listed once when first asked. */
export type ThumbsOnDisk = () => Promise<Set<string>>;

/**
 * One listing of ".thumbs" for a whole facts pass, in place of a look-up per
 * design (a customer of hundreds of designs would otherwise send hundreds of
 * bridge calls). A listing that fails counts as an empty folder: those
 * designs are inspected again, which writes their thumbnails anew.
 */
export function thumbsOnDisk(customer: string): ThumbsOnDisk {
  let listed: Promise<Set<string>> | null = null;
  return () =>
    (listed ??= B()
      .listDir(join(customerDir(customer), THUMBS_DIR))
      .then(
        (entries) => new Set(entries.filter((e) => !e.is_dir).map((e) => e.name)),
        () => new Set<string>(),
      ));
}

/**
 * The design's facts, made current: fresh facts (with their thumbnail on
 * disk unless they have none) come back untouched; anything else is
 * inspected again, stored, marked changed, and its loaded thumbnail dropped.
 * Without `thumbs` the thumbnail is looked up on its own.
 */
export async function ensureInfo(customer: string, entry: DesignEntry, changed: Changed, thumbs?: ThumbsOnDisk): Promise<DesignFacts> {
  const meta = await loadMeta(customer);
  const old = meta.files[entry.file];
  const thumb = thumbPath(customer, entry.file);
  const thumbThere = async () => (thumbs ? (await thumbs()).has(entry.file) : await B().exists(thumb).catch(() => false));
  if (fresh(old, entry) && (old.noThumb === true || (await thumbThere()))) return old;

  let found: InspectedFacts;
  try {
    found = await B().inspectDesign(join(customerDir(customer), entry.file), thumb);
  } catch (e) {
    // The bridge itself failed (the host answers an unusable design with
    // `error`): the design reads as failed and is tried again next time.
    found = { error: errText(e) || "The design could not be read." };
  }
  // The facts in memory may have been replaced meanwhile (a save's merge);
  // the new ones go into whatever is there now. Dropped facts (the library
  // changed, the customer went away) are not brought back.
  const now = S.meta[customer];
  const facts = newFacts(isRecord(now?.files[entry.file]) ? now.files[entry.file] : old, entry, found);
  if (now) {
    now.files[entry.file] = facts;
    markMeta(customer, entry.file);
    changed.yes = true;
  }
  dropThumb(keyOf(customer, entry.file));
  return facts;
}

export interface FactsPassOptions {
  /** Called with each design's facts as they arrive (in any order). */
  onFacts?: (entry: DesignEntry, facts: DesignFacts, replaced: boolean) => void;
  /** The pass stops starting designs, and reports none, once this turns false. */
  stillCurrent?: () => boolean;
  /** How many designs are inspected at once; the host inspects several in parallel. */
  limit?: number;
}

export interface FactsPassResult {
  changed: boolean;
  /** stillCurrent turned false: nothing was saved, the changes stay marked. */
  stopped: boolean;
  /** The save's failure, when it failed. */
  saveError?: unknown;
}

export const FACTS_IN_FLIGHT = 8;

/**
 * Brings several designs of one customer up to date, a bounded number at a
 * time, and saves the customer's facts when any changed. A pass that stopped
 * early leaves what it made in memory, marked changed, for the next save.
 */
export async function ensureInfos(customer: string, entries: DesignEntry[], options: FactsPassOptions = {}): Promise<FactsPassResult> {
  const stillCurrent = options.stillCurrent ?? (() => true);
  const limit = Math.max(1, options.limit ?? FACTS_IN_FLIGHT);
  const changed: Changed = { yes: false };
  const thumbs = thumbsOnDisk(customer);
  let next = 0;
  let stopped = false;
  let failure: unknown = null;

  async function worker(): Promise<void> {
    while (next < entries.length && failure === null) {
      if (!stillCurrent()) {
        stopped = true;
        return;
      }
      const entry = entries[next++];
      const mine: Changed = { yes: false };
      try {
        const facts = await ensureInfo(customer, entry, mine, thumbs);
        changed.yes ||= mine.yes;
        if (stillCurrent()) options.onFacts?.(entry, facts, mine.yes);
      } catch (e) {
        failure = e; // a listing or reading fault, not a design's: stop the pass
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, entries.length) }, worker));
  if (failure !== null) throw failure;
  if (!stillCurrent()) stopped = true;
  if (stopped || !changed.yes) return { changed: changed.yes, stopped };
  try {
    await saveMeta(customer);
    return { changed: true, stopped: false };
  } catch (e) {
    return { changed: true, stopped: false, saveError: e };
  }
}
