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
  // An open customer that changed on disk is opened again. That opening
  // redraws the sheet only when it rewrote some design's facts, which a file
  // taken away or renamed in the file manager never does; so the sheet is
  // drawn here in every case, and its designs are looked up on disk again.
  await refreshOpenCustomer(modalOpen);
  if (S.sheet.items.length) renderSheet();
}
