// The sheet files an order sheet record names: where they are, opening them
// for printing, and copying them into the RIP's hot folder. A record is data
// from a shared folder, so its file names are checked (sheetFileOf) before
// any disk call. Used by the result dialog after a creation and by the
// history.
import { copyToHotFolder, hotName as numberedName, NAME_TEXTS, sheetFileOf } from "./sheet-names";
import { S } from "./state";
import { join, ordersDir } from "./util";

export const NOT_A_SHEET = NAME_TEXTS.notSheet;
export const NO_HOT_FOLDER = NAME_TEXTS.noHotFolder;

interface NamesSheets {
  sheets: readonly { file: unknown }[];
}

/** The path in Order Sheets of a sheet file named in a record: a plain, visible ".png" name only. */
export const sheetPath = (file: unknown): string => join(ordersDir(), sheetFileOf(file));

/** Opens every sheet file of the record in order; the first failure stops it. */
export async function openAll(record: NamesSheets): Promise<void> {
  for (const s of record.sheets) await globalThis.Backend.open(sheetPath(s.file));
}

/** The hot folder name of the m-th copy of a sheet file: the file itself first, then "<stem> (m).png". */
export function hotName(file: string, m: number): string {
  const base = sheetFileOf(file);
  return m < 2 ? base : numberedName(base, m);
}

/**
 * Copies every sheet file of the record into the hot folder. The RIP may be
 * printing a file already there, so nothing is replaced: a taken name moves
 * on to "<stem> (2).png", "(3)", … Any other failure stops the sending; the
 * sheets already copied stay.
 */
export async function sendToHotFolder(record: NamesSheets): Promise<void> {
  const hot = S.settings?.hotFolder ?? "";
  if (!hot) throw new Error(NO_HOT_FOLDER);
  const sources = record.sheets.map((s) => ({ from: sheetPath(s.file), file: sheetFileOf(s.file) }));
  await copyToHotFolder(sources, (file) => join(hot, file), (a, b) => globalThis.Backend.copyFile(a, b));
}
