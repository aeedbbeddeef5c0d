// The panels other modules redraw: the sheet panel (sheet-panel.ts) and the
// order sheets history, which shows what an empty library shows until it is
// built.
export { lengthLabel, renderSheet, renderSizeChip } from "./sheet-panel";

const el = (id: string): HTMLElement | null => document.getElementById(id);

export async function renderHistory(): Promise<void> {
  const list = el("historyList");
  if (list) list.innerHTML = `<div class="empty">No order sheets yet.<br>Sheets you create are saved in the Order Sheets folder and listed here.</div>`;
}
