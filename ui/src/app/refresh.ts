// Re-reading the disk when the window comes back to the front, so files
// added in the file manager or on another computer show up.
import { refreshOpenCustomer } from "./designs";
import { modalOpen } from "./dialogs";
import { renderSheet } from "./panels";
import { checked as sheetDesignsChecked } from "./sheet-infos";
import { S } from "./state";

export async function refreshFromDisk(): Promise<void> {
  // A sheet being made must not see the designs change under it, and
  // nothing is known before settings are loaded.
  if (S.building || !S.settings) return;
  // Each design on the sheet is compared with the disk again at the next draw.
  sheetDesignsChecked.clear();
  // An open customer that changed on disk is opened again, and that opening
  // is the refresh; when nothing differs the sheet is still redrawn here.
  if (await refreshOpenCustomer(modalOpen)) return;
  if (S.sheet.items.length) renderSheet();
}
