// Order sheet records name designs by customer and file, in `items` and in
// each sheet's `pieces`. Renaming a customer or a design rewrites those
// names, so old order sheets can still be loaded onto the sheet.
import { isRecord } from "./json";
import { join, ordersDir } from "./util";

/** Changes one design entry in place; answers whether it changed it. */
export type EntryFix = (entry: { customer?: unknown; file?: unknown }) => boolean;

export const renameCustomerFix =
  (from: string, to: string): EntryFix =>
  (e) => {
    if (e.customer !== from) return false;
    e.customer = to;
    return true;
  };

export const renameDesignFix =
  (customer: string, from: string, to: string): EntryFix =>
  (e) => {
    if (e.customer !== customer || e.file !== from) return false;
    e.file = to;
    return true;
  };

/** Applies fix to every design entry of one parsed record; whether any changed. */
export function fixRecord(record: unknown, fix: EntryFix): boolean {
  if (!isRecord(record)) return false;
  let changed = false;
  const each = (list: unknown): void => {
    if (!Array.isArray(list)) return;
    for (const e of list) if (isRecord(e) && fix(e)) changed = true;
  };
  each(record.items);
  if (Array.isArray(record.sheets)) for (const s of record.sheets) if (isRecord(s)) each(s.pieces);
  return changed;
}

/**
 * Rewrites every record in "Order Sheets" that fix changes, one after the
 * other. A record that cannot be read or parsed is left as it is; a failed
 * write ends the pass (the records written so far stay rewritten) and
 * reaches the caller.
 */
export async function rewriteRecords(fix: EntryFix): Promise<void> {
  const B = globalThis.Backend;
  const dir = ordersDir();
  const entries = await B.listDir(dir).catch(() => []);
  for (const e of entries) {
    if (e.is_dir || e.name.startsWith(".") || !/\.json$/i.test(e.name)) continue;
    const path = join(dir, e.name);
    const text = await B.readText(path).catch(() => null);
    let record: unknown;
    try {
      record = text === null ? undefined : JSON.parse(text);
    } catch {
      continue;
    }
    if (fixRecord(record, fix)) await B.writeText(path, JSON.stringify(record, null, 1));
  }
}
