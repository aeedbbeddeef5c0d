// The sheet panel's pieces as markup, from a plan and the settings: the head,
// the length choice, the mode bar, the fill row, the item list, the
// statistics, the preflight list, the action cards and the Details section.
// Readers only: the panel (sheet-panel.ts) puts them together and draws.
import { designProblem, dpiLevel, dpiOf, printSize, type DpiKind } from "./design-checks";
import type { DesignFacts } from "./facts";
import { html, raw, type Markup } from "./html";
import type { Row } from "./kept-parts";
import { LAYOUTS, modeTip } from "./layouts";
import { customerColor } from "./marks";
import { sheetOptionsHtml } from "./sheet-options";
import { filmRateOf, layoutModeOf, SHEET_DPI, type Plan, type PlannedSheet } from "./plan";
import type { SheetItem } from "./state";
import { inch, keyOf, plural } from "./util";
import type { Settings } from "../settings/defaults";

export const PANEL_TEXTS = {
  emptyTitle: "The sheet is empty.",
  noPlanCaption: "Add designs to see film used",
  noFillers: "Mark designs as Gap Fillers to use this",
  fillOff: "Turn on Fill empty space to use Gap Fillers",
  noFillersPlaced: "no fillers placed",
  resolutionOk: "Resolution checked at print size",
  working: "Working…",
  saveHint: "Saves the PNG to Order Sheets. The file uses a 300 DPI grid. Designs are not sharpened.",
  hotHint: "Choose the folder your RIP watches. Korvu copies the saved sheet there.",
  announce: (n: number) => `Packed ${n} gap filler${n === 1 ? "" : "s"} into empty film`,
} as const;

const noPng = (file: string): string => file.replace(/\.png$/i, "");
const fixed = (n: number, places: number): string => (Math.abs(n) < 0.5 * 10 ** -places ? 0 : n).toFixed(places);
const hasSheets = (plan: Plan | null): plan is Plan & Required<Pick<Plan, "film">> => !!plan && plan.sheets.length > 0 && !!plan.film;

export function lengthLabel(st: Settings): string {
  return `${inch(st.widthIn)} in wide · ${st.lengthIn ? `${inch(st.lengthIn)} in long` : "as long as it needs"}`;
}

/** The lengths offered: the saved ones ascending, then the chosen one when the list lacks it. */
export function lengthChoices(st: Settings): number[] {
  const list = [...st.lengths].filter((n) => n > 0).sort((a, b) => a - b);
  if (st.lengthIn > 0 && !list.includes(st.lengthIn)) list.push(st.lengthIn);
  return [0, ...list];
}

export function lengthSelectHtml(st: Settings): Markup {
  const word = st.padToLength ? " full" : " up to";
  return html`<select class="lenpick" aria-label="Sheet length" data-change="lengthPick">${lengthChoices(st).map(
    (n) => html`<option value="${n}"${raw(n === st.lengthIn ? " selected" : "")}>${n ? `${inch(n)} in${word}` : "As long as it needs"}</option>`,
  )}</select>`;
}

export function modeBarHtml(st: Settings): Markup {
  const current = layoutModeOf(st);
  return html`<div class="modebar" role="group" aria-label="Layout mode">${LAYOUTS.map(
    (l) =>
      html`<button type="button" class="mode${raw(current === l.mode ? " on" : "")}" aria-pressed="${String(current === l.mode)}" data-act="layoutMode" data-mode="${l.mode}" title="${modeTip(l.mode)}">${l.label}</button>`,
  )}</div>`;
}

export function gangHeadHtml(st: Settings, items: number): Markup {
  return html`<div class="gang-head">
  <div class="gang-title"><h2>Gang Sheet</h2><div class="gang-size">${inch(st.widthIn)} in wide · ${st.lengthIn ? `${inch(st.lengthIn)} in roll` : "roll as long as it needs"}</div></div>
  ${modeBarHtml(st)}
</div>
<div class="gang-tools">${lengthSelectHtml(st)}<button type="button" class="btn ghost sm danger" data-act="clearSheet"${raw(items ? "" : " disabled")}>Clear</button></div>`;
}

/** The share of film used (0..1) and the caption of the used-film bar. */
export function usedOf(plan: Plan | null): { use: number; caption: string } {
  if (!hasSheets(plan)) return { use: 0, caption: PANEL_TEXTS.noPlanCaption };
  const use = Math.min(1, Math.max(0, plan.film.util || 0));
  return { use, caption: `${fixed(use * 100, 1)}% sheet used · Film cost $${fixed(plan.film.cost, 2)}` };
}

export function fillRowHtml(plan: Plan | null, st: Settings, fillersKnown: number, bandHint: string): Markup {
  const { use, caption } = usedOf(plan);
  return html`<div class="fillrow">
  <button type="button" class="fillbtn${raw(st.fillGaps ? " on" : "")}" aria-pressed="${String(!!st.fillGaps)}" data-act="toggleFill" title="Use Gap Fillers to fill empty film"><span class="star">★</span> Fill empty space</button>
  <div class="usedbar" title="${caption}"><i style="width:${fixed(use * 100, 1)}%"></i></div>
  <span class="usedcap">${caption}</span>
</div>${st.fillGaps && fillersKnown === 0 ? html`<p class="hint">${PANEL_TEXTS.noFillers}</p>` : ""}${bandHint ? html`<p class="hint">${bandHint}</p>` : ""}`;
}

/** "Sheet n of m" with two or more sheets, and the length unless one unpadded sheet makes it obvious. */
export function previewCaption(s: PlannedSheet, n: number, plan: Plan): string {
  const count = plan.sheets.length;
  const parts: string[] = [];
  if (count >= 2) parts.push(`Sheet ${n + 1} of ${count}`);
  const len = s.H / SHEET_DPI;
  if (!(count === 1 && Math.abs(len - (plan.packedIn ?? 0)) <= 0.05)) parts.push(`${inch(len)} in`);
  return parts.join(" · ");
}

/** Width of each preview: the whole row for one sheet, else as many of at least 150 px as fit. */
export function previewWidth(inner: number, count: number): number {
  const available = Math.max(120, Math.floor(inner));
  if (count < 2) return available;
  const across = Math.min(count, Math.max(1, Math.floor((available + 12) / 150)));
  return Math.max(100, Math.floor((available - 12 * (across - 1)) / across));
}

export function previewsHtml(plan: Plan): Markup {
  return html`<div class="previews">${plan.sheets.map((s, n) => {
    const cap = previewCaption(s, n, plan);
    return html`<figure class="preview">${cap ? html`<figcaption>${cap}</figcaption>` : ""}<div class="sheetview" data-sheet="${n}"></div></figure>`;
  })}</div>`;
}

export interface ItemLook {
  infoOf(customer: string, file: string): DesignFacts | null | undefined;
  thumbUrl(customer: string, file: string): string;
}

/** One row of the item list; its controls carry the item's index in `data-i`. */
export function itemRowHtml(it: SheetItem, i: number, look: ItemLook): Markup {
  const info = look.infoOf(it.customer, it.file);
  const size = info && !designProblem(info) ? printSize(info) : null;
  const url = look.thumbUrl(it.customer, it.file);
  return html`<div class="sitem">
  <div class="sthumb">${url ? html`<img src="${url}" alt="" draggable="false">` : ""}</div>
  <div class="stext"><b><span class="cdot" style="background:${customerColor(it.customer)}"></span>${noPng(it.file)}${info?.filler ? html`<span class="gstar" title="Gap Filler"> ★</span>` : ""}${info?.halo ? html`<span class="halodot" title="Soft edges: white-ink halo risk"></span>` : ""}</b>
  <small>${it.customer}${size ? ` · ${inch(size.w)} × ${inch(size.h)} in` : ""}</small></div>
  <input class="qty" type="number" min="1" value="${it.qty}" data-change="itemQty" data-i="${i}" aria-label="Copies">
  <button type="button" class="sx" title="Take off the sheet" data-act="removeItem" data-i="${i}">×</button>
</div>`;
}

export function itemListHtml(items: readonly SheetItem[], look: ItemLook): Markup {
  return html`<div class="slist">${items.map((it, i) => itemRowHtml(it, i, look))}</div>`;
}

/** The item list without its rows, which the panel puts in row by row (putRows). */
export const ITEM_LIST_SHELL = itemListHtml([], { infoOf: () => null, thumbUrl: () => "" });

/** The rows of the item list, each keyed by its markup without its index. */
export function itemRows(items: readonly SheetItem[], look: ItemLook): Row[] {
  return items.map((it, i) => {
    const markup = itemRowHtml(it, i, look);
    return { key: markup.text.replaceAll(` data-i="${i}"`, ""), markup };
  });
}

/** Writes a kept row's new index into its controls. */
export function placeItemRow(nodes: readonly ChildNode[], i: number): void {
  for (const n of nodes) if (n instanceof Element) for (const c of n.querySelectorAll("[data-i]")) c.setAttribute("data-i", String(i));
}

export function problemsHtml(lines: readonly string[]): Markup {
  return html`<div class="problems">${lines.join("\n")}</div>`;
}

export function statCardsHtml(plan: Plan, st: Settings, savingsCaption: (count: number, sqIn: number) => string): Markup {
  const film = plan.film;
  if (!film) return html``;
  const saved = film.saved > 0 ? `+$${fixed(film.saved, 2)}` : `$${fixed(film.saved, 2)}`;
  const fillers = plan.fillerCount ?? 0;
  return html`<div class="statcards">
  <div class="scard"><div class="stitle">Sheet used</div><div class="sval good">${fixed(film.util * 100, 1)}%</div><div class="sline">of ${inch(st.widthIn)} in · ${fixed(plan.packedIn ?? 0, 1)} in</div></div>
  <div class="scard"><div class="stitle">Film cost</div><div class="sval">$${fixed(film.cost, 2)}</div><div class="sline">$${fixed(filmRateOf(st), 2)} / ft</div></div>
  <div class="scard"><div class="stitle">Film saved this sheet</div><div class="sval${raw(film.saved > 0 ? " good" : "")}">${saved}</div><div class="sline">${fillers > 0 ? savingsCaption(fillers, plan.fillSq ?? 0) : PANEL_TEXTS.noFillersPlaced}</div></div>
</div>`;
}

export interface ResolutionItem {
  name: string;
  kind: DpiKind;
  text: string;
}

/** One resolution entry per distinct name: the sheet items, then the Gap Fillers placed. */
export function resolutionItems(plan: Plan, items: readonly SheetItem[], infoOf: ItemLook["infoOf"]): ResolutionItem[] {
  const out: ResolutionItem[] = [];
  const seen = new Set<string>();
  const add = (file: string, info: DesignFacts | null | undefined): void => {
    const name = noPng(file);
    if (seen.has(name) || !info || designProblem(info)) return;
    const dpi = dpiOf(info);
    if (dpi === null) return;
    seen.add(name);
    out.push({ name, ...dpiLevel(dpi) });
  };
  for (const it of items) add(it.file, infoOf(it.customer, it.file));
  for (const s of plan.sheets) for (const c of s.placed) if (c.filler) add(c.filler.file, c.filler.info);
  return out;
}

export function preflightRows(plan: Plan, res: readonly ResolutionItem[]): { kind: DpiKind; text: string }[] {
  const rows: { kind: DpiKind; text: string }[] = [];
  const flagged = res.filter((r) => r.kind !== "ok");
  if (plan.sheets.length && res.length && !flagged.length) rows.push({ kind: "ok", text: PANEL_TEXTS.resolutionOk });
  for (const r of flagged) rows.push({ kind: r.kind, text: `${r.name} — ${r.text}` });
  for (const n of plan.notes ?? []) rows.push({ kind: "soft", text: n });
  return rows;
}

export function preflightHtml(plan: Plan, res: readonly ResolutionItem[]): Markup {
  const rows = preflightRows(plan, res);
  if (!rows.length) return html``;
  return html`<div class="preflight"><div class="ptitle">Preflight</div>${rows.map(
    (r) => html`<div class="prow ${r.kind}"><span class="pmark">${r.kind === "ok" ? "✓" : "!"}</span><span>${r.text}</span></div>`,
  )}</div>`;
}

export interface ActionState {
  building: boolean;
  step: string;
  buildError: string;
  name: string;
}

export function actionHtml(plan: Plan, st: Settings, a: ActionState): Markup {
  if (a.building) return html`<div class="busy">⏳ ${a.step || PANEL_TEXTS.working}</div>`;
  const off = raw(plan.sheets.length && !plan.problems.length ? "" : " disabled");
  const hot = st.hotFolder;
  return html`${a.buildError ? problemsHtml([a.buildError]) : ""}<div class="actgrid">
  <div class="actcard"><div class="atitle">Save the sheet</div>
    <input class="namefield" type="text" placeholder="Sheet name (optional)" value="${a.name}" data-input="sheetName" aria-label="Sheet name">
    <button type="button" class="btn main wide" data-act="createSheet" data-then="save"${off}>Download PNG</button>
    <p class="hint">${PANEL_TEXTS.saveHint}</p>
    <button type="button" class="link" data-act="createSheet" data-then="print"${off}>Create &amp; print</button>
  </div>
  <div class="actcard"><div class="atitle">Print shops</div>${
    hot
      ? html`<button type="button" class="btn dark wide" data-act="createSheet" data-then="hot" title="${hot}"${off}>Send to RIP hot folder</button><p class="hint path">${hot}</p>`
      : html`<button type="button" class="btn dark wide" data-act="settings">Set RIP hot folder</button><p class="hint">${PANEL_TEXTS.hotHint}</p>`
  }</div>
</div>`;
}

/** Bar lengths of the mode costs in percent: at least 4 for any cost, all 0 when nothing costs. */
export function costBars(costs: readonly number[]): number[] {
  const top = Math.max(0, ...costs);
  return costs.map((c) => (top > 0 ? Math.max(4, Math.round((c / top) * 100)) : 0));
}

export function detailsHtml(plan: Plan | null, st: Settings, open: boolean): Markup {
  let body = html``;
  if (hasSheets(plan)) {
    const fillers = plan.fillerCount ?? 0;
    const lead = !st.fillGaps ? PANEL_TEXTS.fillOff : fillers > 0 ? `vs ${fixed(plan.film.utilMains * 100, 1)}% without Gap Fillers` : PANEL_TEXTS.noFillers;
    const modes = plan.modes ?? [];
    const bars = costBars(modes.map((m) => m.cost));
    const list = plan.fillerList ?? [];
    body = html`<p class="dline">${lead}</p>${
      (plan.paddedIn ?? 0) - (plan.packedIn ?? 0) > 0.05 ? html`<p class="dline">${fixed(plan.paddedIn ?? 0, 1)} in sheet</p>` : ""
    }<div class="dhead">Film cost by mode</div><div class="mcosts">${modes.map(
      (m, i) => html`<div class="mcost${raw(m.on ? " on" : "")}"><span>${m.label}</span><span class="mbar"><i style="width:${bars[i]}%"></i></span><span class="mval">$${fixed(m.cost, 2)}</span></div>`,
    )}</div>${list.length ? html`<p class="dline">Fillers placed: ${list.join(", ")}</p>` : ""}<p class="dline">${plural(plan.count ?? 0, "transfer")}${
      fillers > 0 ? ` · ${plural(fillers, "filler")}` : ""
    }</p>`;
  }
  return html`<details class="more"${raw(open ? " open" : "")}><summary>Details</summary><div class="more-body">${body}${sheetOptionsHtml(st)}</div></details>`;
}

export const emptyBodyHtml = (st: Settings, detailsOpen: boolean): Markup =>
  html`<div class="empty">${PANEL_TEXTS.emptyTitle}<br>Pick a customer, set a quantity and click <b>Add to sheet</b>. Designs from any customers can share one sheet.</div>${detailsHtml(null, st, detailsOpen)}`;

export const keyOfItem = (it: SheetItem): string => keyOf(it.customer, it.file);
