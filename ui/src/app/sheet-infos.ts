// Bringing the design facts behind the sheet up to date before it is
// planned: each design on the sheet is looked up on disk once per period
// (the set `checked` is emptied when the window comes back to the front),
// and Gap Fillers of every customer are made known.
import type { DirEntry } from "../backend/types";
import type { DesignFacts } from "./facts";
import type { SheetItem } from "./state";
import { keyOf } from "./util";

/** The design facts and disk operations these passes use. */
export interface InfoDeps {
  loadMeta(customer: string): Promise<{ files: Record<string, unknown> }>;
  infoOf(customer: string, file: string): DesignFacts | null | undefined;
  ensureInfo(customer: string, entry: { file: string; size: number; modified: number }, changed: { yes: boolean }): Promise<unknown>;
  markMeta(customer: string, file: string): void;
  saveMeta(customer: string): Promise<void>;
  listDir(path: string): Promise<DirEntry[]>;
  customerDir(customer: string): string;
}

/**
 * Design keys found on disk and brought up to date since the set was last
 * emptied. Emptied by the refresh on returning to the window.
 */
export const checked = new Set<string>();

async function bringUpToDate(item: SheetItem, deps: InfoDeps, touched: Set<string>): Promise<void> {
  const { customer, file } = item;
  const key = keyOf(customer, file);
  const meta = await deps.loadMeta(customer);
  const info = deps.infoOf(customer, file);
  if (info && !info.error && checked.has(key)) return;
  const found = (await deps.listDir(deps.customerDir(customer))).find((e) => !e.is_dir && e.name === file);
  if (!found) {
    // Facts of a file that has gone would let the plan place a design that
    // can't be read; without them the item shows as not found.
    if (meta.files[file] !== undefined) {
      delete meta.files[file];
      deps.markMeta(customer, file);
      touched.add(customer);
    }
    return;
  }
  checked.add(key);
  const changed = { yes: false };
  await deps.ensureInfo(customer, { file, size: found.size, modified: found.modified }, changed);
  if (changed.yes) touched.add(customer);
}

/** Waits until the facts of every sheet item are loaded and current; reports nothing. */
export async function sheetInfosWith(items: readonly SheetItem[], deps: InfoDeps): Promise<void> {
  const touched = new Set<string>();
  for (const item of [...items]) {
    try {
      await bringUpToDate(item, deps, touched);
    } catch {
      // An unreadable folder or file shows as a not-found item or stale facts.
    }
  }
  for (const customer of touched) {
    try {
      await deps.saveMeta(customer);
    } catch {
      // Kept in memory; written with the next save of that customer.
    }
  }
}

/** Loads every listed customer's facts, one after the other, so all Gap Fillers are known. */
export async function loadFillerLibraryWith(customers: readonly { name: string }[], deps: Pick<InfoDeps, "loadMeta">): Promise<void> {
  for (const c of [...customers]) {
    try {
      await deps.loadMeta(c.name);
    } catch {
      // A customer whose facts can't be read has no known fillers.
    }
  }
}
