// The sheet column in its empty state and the size chip. The sheet panel
// fills these same containers once it is built; until then it shows what an
// empty library shows. The order sheets history is drawn by history.ts.
import { LAYOUTS } from "./layouts";
import { S } from "./state";
import { esc, inch } from "./util";
import { defaultSettings, type Settings } from "../settings/defaults";

const el = (id: string): HTMLElement | null => document.getElementById(id);
const settings = (): Settings => S.settings ?? defaultSettings();

export function lengthLabel(st: Settings): string {
  return `${inch(st.widthIn)} in wide · ${st.lengthIn ? `${inch(st.lengthIn)} in long` : "as long as it needs"}`;
}

export function renderSizeChip(): void {
  const chip = el("sizeChip");
  if (chip) chip.textContent = "Sheet: " + lengthLabel(settings());
}

function modeBarHtml(st: Settings): string {
  return `<div class="modebar" role="group" aria-label="Layout mode">${LAYOUTS.map(
    (l) => `<button type="button" class="mode${st.layoutMode === l.mode ? " on" : ""}" aria-pressed="${st.layoutMode === l.mode}" data-act="layoutMode" data-mode="${l.mode}" title="${esc(l.tip)}">${esc(l.label)}</button>`,
  ).join("")}</div>`;
}

export function renderSheet(): void {
  renderSizeChip();
  const st = settings();
  const top = el("sheetTop");
  const body = el("sheetBody");
  if (!top || !body) return;
  top.innerHTML = `<div class="gang-head">
  <div class="gang-title"><h2>Gang Sheet</h2><div class="gang-size">${inch(st.widthIn)} in wide · ${st.lengthIn ? `${inch(st.lengthIn)} in roll` : "roll as long as it needs"}</div></div>
  ${modeBarHtml(st)}
</div>
<div class="fillrow">
  <button type="button" class="fillbtn${st.fillGaps ? " on" : ""}" aria-pressed="${st.fillGaps}" data-act="toggleFill" title="Use Gap Fillers to fill empty film"><span class="star">★</span> Fill empty space</button>
  <div class="usedbar" title="Add designs to see film used"><i style="width:0%"></i></div>
  <span class="usedcap">Add designs to see film used</span>
</div>`;
  body.innerHTML = `<div class="empty">The sheet is empty.<br>Pick a customer, set a quantity and click <b>Add to sheet</b>. Designs from any customers can share one sheet.</div>`;
}

// The history lives in its own module; others reach it through here.
export { renderHistory } from "./history";
