// The dialog after a successful creation: what was made and where it is,
// the warnings, the follow-up's line, a preview per sheet, and the buttons
// to open, show or send the sheets, keep the sheet or take the made copies
// off it.
import { modal } from "./dialogs";
import { drawRecord } from "./previews";
import { html, type Markup } from "./html";
import type { OrderRecord, RecordSheet } from "./sheet-record";
import { S } from "./state";
import { fmtLen, inch, plural } from "./util";

/** The success box's first line: copies and sheets, words singular for 1. */
export function madeLine(r: Pick<OrderRecord, "sheets">): string {
  const transfers = r.sheets.reduce((n, s) => n + s.transfers, 0);
  const fillers = r.sheets.reduce((n, s) => n + s.fillerCount, 0);
  const k = r.sheets.length;
  return `✅ ${plural(transfers, "transfer")}${fillers > 0 ? ` and ${plural(fillers, "filler")}` : ""}${k === 1 ? " on one sheet" : ` on ${k} sheets`}`;
}

/** The success box's second line: width, total length and the grid. */
export function sizeLine(r: Pick<OrderRecord, "sheets" | "dpi">): string {
  const width = r.sheets[0]?.widthIn ?? 0;
  const total = r.sheets.reduce((n, s) => n + s.lengthIn, 0);
  return `${inch(width)} in wide · ${fmtLen(total)} in all · sheet file on a ${r.dpi} DPI grid · designs keep their own resolution · transparent background`;
}

/** A preview's caption text after its "Sheet k of n · " lead. */
export const captionOf = (s: RecordSheet): string => `${s.file} · ${inch(s.lengthIn)} in · ${s.fill}% used`;

/** "Open" and "Show in folder" under sheet n of a record with several sheets. */
export const sheetButtons = (r: Pick<OrderRecord, "name">, n: number): Markup =>
  html`<div class="hbtns"><button type="button" class="btn ghost sm" data-act="openSheet" data-name="${r.name}" data-sheet="${n}">Open</button><button type="button" class="btn ghost sm" data-act="revealSheet" data-name="${r.name}" data-sheet="${n}">Show in folder</button></div>`;

/** Opens the result dialog for a creation's record and warnings, with the follow-up's line. */
export function showResult(result: { record: OrderRecord; warnings: string[] }, after: string): void {
  const r = result.record;
  const n = r.sheets.length;
  const many = n > 1;
  const width = many ? 220 : 300;
  const saved = r.sheets.map((s, k) => html`${k ? ", " : ""}<b>${s.file}</b> (${s.mb} MB)`);
  const previews = r.sheets.map(
    (s, k) => html`<figure class="rpreview" style="width:${width}px">
  <figcaption>${many && html`<b>Sheet ${k + 1} of ${n}</b> · `}${captionOf(s)}</figcaption>
  <canvas data-rv="${k}"></canvas>
  ${many && sheetButtons(r, k)}
</figure>`,
  );
  modal(
    html`<h2 class="modal-title">Gang sheet saved</h2>
<div class="success"><h3>${madeLine(r)}</h3>${sizeLine(r)}
Saved in Order Sheets as ${saved}</div>
${result.warnings.length > 0 && html`<div class="notes">${result.warnings.join("\n")}</div>`}
${after && html`<p class="rline"><b>${after}</b></p>`}
<div class="rpreviews">${previews}</div>
<div class="modal-foot">
  <button type="button" class="btn ghost" data-act="revealSheet" data-name="${r.name}">Show in folder</button>
  <button type="button" class="btn ghost" data-act="openSheet" data-name="${r.name}">${many ? "Open all to print" : "Open to print"}</button>
  ${S.settings?.hotFolder && html`<button type="button" class="btn ghost" data-act="hotSheet" data-name="${r.name}">Send to RIP hot folder</button>`}
  <button type="button" class="btn ghost" data-act="closeModal">Keep the sheet</button>
  <button type="button" class="btn main" data-act="clearAfter">Done — take these off the sheet</button>
</div>`,
    true,
  );
  drawRecord(r, "data-rv", width);
}
