// Carrying a settings record forward from older releases. Pure functions:
// the engine publishes them on DureRizeve and the app calls them while it
// loads settings.json, so they must not touch the DOM or the disk.

export type SettingsRecord = Record<string, unknown>;

function isRecord(v: unknown): v is SettingsRecord {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/**
 * A new record that copies every field of the saved one and puts in the
 * fields older releases never wrote. It must run before the defaults are
 * merged: once `layoutMode` is filled in, an old Upright choice (`turn`
 * false) could no longer be told apart.
 */
export function migrateSettings(saved: unknown): SettingsRecord {
  const out: SettingsRecord = isRecord(saved) ? { ...saved } : {};
  if (!("layoutMode" in out)) out.layoutMode = out.turn === false ? "upright" : "tight";
  if (!("filmCostPerFt" in out) || out.filmCostPerFt === "" || out.filmCostPerFt === null) out.filmCostPerFt = "1.20";
  if (!("drawCuts" in out)) out.drawCuts = false;
  if (!("fillerMax" in out)) out.fillerMax = 20;
  return out;
}

/**
 * Gap filling of a saved record: a stored value keeps its truth (so a stored
 * off stays off), and a fresh install, with no field at all, starts on.
 */
export function defaultFillGaps(saved: unknown): boolean {
  if (!isRecord(saved) || !("fillGaps" in saved)) return true;
  return Boolean(saved.fillGaps);
}
