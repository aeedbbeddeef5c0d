// The library's names: which listed entries are designs, the two sort
// orders, and the numbered names that keep imports from overwriting.
import type { DirEntry } from "../backend/types";

/** A PNG design: a file, not hidden, ending in ".png" in any case. */
export const isPng = (e: DirEntry): boolean => !e.is_dir && !e.name.startsWith(".") && /\.png$/i.test(e.name);

/** Folders that count as customers (or archived customers). */
export const isCustomerFolder = (e: DirEntry): boolean => e.is_dir && !e.name.startsWith(".");

// Customers sort at base strength (case and accents ignored), designs at full
// strength (letters first; case and accents only break ties). Digit runs
// compare as numbers in both: Shop 2 before Shop 10. Array sort is stable, so
// equal names keep the listing's order.
const customerOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
const designOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "variant" });
export const compareCustomers = (a: string, b: string): number => customerOrder.compare(a, b);
export const compareDesigns = (a: string, b: string): number => designOrder.compare(a, b);

/** The file name without a final ".png" in any case. */
export const stemOf = (file: string): string => file.replace(/\.png$/i, "");

/**
 * The first free name for `name` among `taken` (lower-case names): the name
 * itself, else "<stem> (2).png", "<stem> (3).png" and so on.
 */
export function numberedName(name: string, taken: ReadonlySet<string>): string {
  if (!taken.has(name.toLowerCase())) return name;
  const stem = stemOf(name);
  for (let n = 2; ; n++) {
    const next = `${stem} (${n}).png`;
    if (!taken.has(next.toLowerCase())) return next;
  }
}

/** The first of base, "<base> (2)", "<base> (3)"… for which `exists` says no. */
export async function freeFolderName(base: string, exists: (name: string) => Promise<boolean>): Promise<string> {
  let name = base;
  for (let n = 2; await exists(name); n++) name = `${base} (${n})`;
  return name;
}

/** An archived folder's customer name: without a trailing " (<digits>)". */
export const unnumbered = (name: string): string => name.replace(/ \(\d+\)$/, "");
