// Loading and saving the two files of the config folder: settings.json
// (written at once on every change) and current-sheet.json (written 400 ms
// after the last change, or at once when the window goes away).
import { settleSettings, settingsJson } from "../settings/defaults";
import { isRecord } from "./json";
import { emptySheet, S, type SheetItem, type SheetRecord } from "./state";
import { fail } from "./toast";
import { join } from "./util";

const B = () => globalThis.Backend;

async function readJson(path: string): Promise<unknown> {
  try {
    const text = await B().readText(path);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}


/**
 * The saved sheet, laid over an empty one. Items of the wrong shape are
 * dropped rather than trusted: a damaged file must not break every later draw.
 */
export function sheetFrom(parsed: unknown): SheetRecord {
  const sheet = emptySheet();
  if (!isRecord(parsed)) return sheet;
  Object.assign(sheet, parsed);
  const items: SheetItem[] = [];
  for (const it of Array.isArray(parsed.items) ? parsed.items : []) {
    if (!isRecord(it) || typeof it.customer !== "string" || typeof it.file !== "string") continue;
    const qty = Math.floor(Number(it.qty));
    items.push({ ...it, customer: it.customer, file: it.file, qty: qty >= 1 ? qty : 1 });
  }
  sheet.items = items;
  if (typeof sheet.name !== "string") sheet.name = "";
  return sheet;
}

/** Fails only when the app folders can't be had. */
export async function loadSettings(): Promise<void> {
  const paths = await B().paths();
  S.paths = { ...paths, sep: paths.sep || "/" };
  S.settings = settleSettings(await readJson(join(S.paths.config, "settings.json")), S.paths.defaultLibrary);
  S.sheet = sheetFrom(await readJson(join(S.paths.config, "current-sheet.json")));
}

export async function saveSettings(): Promise<void> {
  if (!S.paths || !S.settings) return;
  await B().writeText(join(S.paths.config, "settings.json"), settingsJson(S.settings));
}

let sheetTimer: ReturnType<typeof setTimeout> | null = null;

export function saveSheetSoon(): void {
  if (sheetTimer !== null) clearTimeout(sheetTimer);
  sheetTimer = setTimeout(() => void saveSheetNow(), 400);
}

/** Starts the write at once; the returned promise settles when it is done (failures already shown). */
export function saveSheetNow(): Promise<void> {
  if (sheetTimer !== null) clearTimeout(sheetTimer);
  sheetTimer = null;
  if (!S.paths) return Promise.resolve();
  return B().writeText(join(S.paths.config, "current-sheet.json"), JSON.stringify(S.sheet)).catch(fail);
}

/** Whether a sheet change still waits for its save. */
export const sheetSavePending = (): boolean => sheetTimer !== null;
