// The sheet files an order sheet record names: where they are, opening them
// for printing, and copying them into the RIP's hot folder. A record is data
// from a shared folder, so its file names are checked before any disk call.
import type { OrderRecord } from "./order-records";
import { S } from "./state";
import { baseName, isExists, join, ordersDir } from "./util";

export const NOT_A_SHEET = "This record names a file that is not a gang sheet PNG.";
export const NO_HOT_FOLDER = "Set the RIP hot folder in Settings first.";

/** The path in Order Sheets of a sheet file named in a record: a plain, visible ".png" name only. */
export function sheetPath(file: string): string {
  const base = baseName(String(file));
  if (!/\.png$/i.test(base) || base.startsWith(".")) throw new Error(NOT_A_SHEET);
  return join(ordersDir(), base);
}

/** Opens every sheet file of the record in order; the first failure stops it. */
export async function openAll(record: OrderRecord): Promise<void> {
  for (const s of record.sheets) await globalThis.Backend.open(sheetPath(s.file));
}

/** The hot folder name of the m-th copy of a sheet file: the file itself first, then "<stem> (m).png". */
export function hotName(file: string, m: number): string {
  const base = baseName(file);
  return m < 2 ? base : `${base.replace(/\.png$/i, "")} (${m}).png`;
}

/**
 * Copies every sheet file of the record into the hot folder. The RIP may be
 * printing a file already there, so nothing is replaced: a taken name moves
 * on to "<stem> (2).png", "(3)", … Any other failure stops the sending; the
 * sheets already copied stay.
 */
export async function sendToHotFolder(record: OrderRecord): Promise<void> {
  const hot = S.settings?.hotFolder ?? "";
  if (!hot) throw new Error(NO_HOT_FOLDER);
  for (const s of record.sheets) {
    const from = sheetPath(s.file);
    for (let m = 1; ; m++) {
      try {
        await globalThis.Backend.copyFile(from, join(hot, hotName(s.file, m)));
        break;
      } catch (e) {
        if (!isExists(e)) throw e;
      }
    }
  }
}
