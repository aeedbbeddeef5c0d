// The columns' drawing in their empty states. The customer list, the design
// grid, the sheet panel and the order sheets history fill these same
// containers once they are built; until then each shows what an empty
// library shows.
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

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

export function renderCustomers(): void {
  const strip = el("letterStrip");
  if (strip) {
    strip.innerHTML =
      `<button type="button" class="az all on" data-act="filterLetter" data-letter="">All</button>` +
      [...LETTERS].map((l) => `<button type="button" class="az dim" data-act="filterLetter" data-letter="${l}" disabled>${l}</button>`).join("");
  }
  const count = el("customerCount");
  if (count) count.textContent = "";
  const list = el("customerList");
  if (list) list.innerHTML = `<div class="empty">No customers yet.<br>Click <b>+ New</b> to make the first folder.</div>`;
}

export function renderDesigns(): void {
  const head = el("designsHead");
  if (head) head.innerHTML = `<div class="lib-title"><h2>Design Library</h2></div>`;
  const grid = el("designGrid");
  if (grid) grid.innerHTML = `<div class="empty">Pick a customer on the left, or make a new one.</div>`;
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

export async function renderHistory(): Promise<void> {
  const list = el("historyList");
  if (list) list.innerHTML = `<div class="empty">No order sheets yet.<br>Sheets you create are saved in the Order Sheets folder and listed here.</div>`;
}
