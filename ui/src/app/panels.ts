// The panels other modules redraw: the sheet panel (sheet-panel.ts) and the
// order sheets history (history.ts). Modules import them from here, so
// neither feature needs to know where the other lives.
export { lengthLabel, renderSheet, renderSizeChip } from "./sheet-panel";
export { renderHistory } from "./history";
