// Re-reading the disk when the window comes back to the front, so files
// added in the file manager or on another computer show up.
import { renderSheet } from "./panels";
import { checked as sheetDesignsChecked } from "./sheet-infos";
import { S } from "./state";

export async function refreshFromDisk(): Promise<void> {
  // A sheet being made must not see the designs change under it, and
  // nothing is known before settings are loaded.
  if (S.building || !S.settings) return;
  // Each design on the sheet is compared with the disk again at the next draw.
  sheetDesignsChecked.clear();
  // The open customer's re-read joins here with the customers' screen; until
  // then only the sheet panel can have gone stale.
  if (S.sheet.items.length) renderSheet();
}
