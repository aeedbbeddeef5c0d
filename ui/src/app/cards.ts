// One design card of the grid, as markup: thumbnail, name, sizes, warnings,
// the print width control, the Gap Filler marks and the add row. Drawing
// only reads state; the grid (designs.ts) puts cards in place.
import { artWidthPx, designProblem, dpiLevel, dpiOf, printSize } from "./design-checks";
import { infoOf, type DesignFacts } from "./facts";
import { html, raw, type Markup } from "./html";
import { modeTurns } from "./layouts";
import { customerColor } from "./marks";
import { stemOf } from "./names";
import { layoutModeOf } from "./plan";
import { S, type DesignEntry } from "./state";
import { thumbAddress } from "./thumbs";
import { inch, keyOf } from "./util";
import { presetMatch, WIDTH_PRESETS } from "./widths";

/** Cards where the user chose "Custom…" in the width list, keyed "<customer>/<file>"; kept for the run. */
export const customWidth = new Set<string>();
export const customKey = (customer: string, file: string): string => `${customer}/${file}`;

/** The quantity of that design's item on the sheet being built, 0 when none. */
export function onSheetQty(customer: string, file: string): number {
  return S.sheet.items.find((it) => it.customer === customer && it.file === file)?.qty ?? 0;
}

export const dpiBadgeHtml = (dpi: number): Markup => {
  const level = dpiLevel(dpi);
  return html`<span class="dpi-badge ${level.kind}">${level.text}</span>`;
};

export function widthPresetHtml(e: DesignEntry, f: DesignFacts): Markup {
  const d = dpiOf(f);
  const width = d ? artWidthPx(f) / d : null;
  const matched = width === null ? "" : presetMatch(width);
  const set = f.dpiSet !== undefined && f.dpiSet !== null;
  const custom = customWidth.has(customKey(S.current ?? "", e.file)) || (set && !matched);
  const sel = (on: boolean) => raw(on ? " selected" : "");
  const field =
    (custom || !d) &&
    html`<label class="setw">Width <input type="number" min="0.5" step="0.25" value="${width === null ? "" : inch(width)}" placeholder="in" data-change="setWidth" data-file="${e.file}"> in</label>`;
  return html`<div class="wctl">
<select class="wsel" aria-label="Print width" data-change="widthPreset" data-file="${e.file}">
<option value=""${sel(!set && !custom)}>${d && !set ? "Original size" : "Set print width"}</option>
${WIDTH_PRESETS.map((p) => html`<option value="${p.w}"${sel(!custom && set && matched === String(p.w))}>${p.label}</option>`)}
<option value="custom"${sel(custom)}>Custom…</option>
</select>${field}</div>`;
}

function sizeLine(f: DesignFacts): Markup {
  const ps = printSize(f);
  const lines: Markup[] = [];
  if (ps) lines.push(html`${inch(ps.w)} × ${inch(ps.h)} in`);
  if (f.w) lines.push(html`${f.w} × ${f.h} px${f.depth === 16 ? " · 16-bit" : ""}`);
  return html`<div class="dsize">${lines.map((l, i) => (i ? html`<br>${l}` : l))}</div>`;
}

const HALO_HINT =
  "% of the art is in soft, semi-transparent areas (glows, shadows, feathered edges). The RIP lays white ink under them, which can print as a pale halo. Consider a hard edge or a solid colour.";
const SHOP_FILLER_HINT =
  "In Group by customer, a Gap Filler stays with this customer. Fill gaps anywhere lets it fill gaps on every customer's strip.";

function fitLine(f: DesignFacts): Markup | false {
  const st = S.settings;
  const ps = printSize(f);
  if (!st || !ps) return false;
  const usable = st.widthIn - 2 * st.edgeIn;
  // The mode as planned: a stored value the plan does not know lays out as tight.
  const turning = modeTurns(layoutModeOf(st));
  if (Math.min(ps.w, ps.h) > usable) return html`<div class="bad">Wider than the ${inch(st.widthIn)} in sheet</div>`;
  if (ps.w > usable) return html`<div class="warn">${turning ? "Goes on turned sideways" : "Stays upright in this layout, so it is too wide"}</div>`;
  return false;
}

function factsHtml(e: DesignEntry, f: DesignFacts, q: number): Markup {
  const p = f.profile;
  const problem = designProblem(f);
  const d = dpiOf(f);
  return html`${sizeLine(f)}
${!f.error && widthPresetHtml(e, f)}
<div class="badges">${f.halo && html`<span class="badge warn" title="${(f.softPct ?? 0).toFixed(1)}${HALO_HINT}">Soft edges: white-ink halo risk</span>`}${
    p && p.kind === "icc" && p.space === "RGB " && !p.srgbLike && html`<span class="badge warn" title="Most DTF RIP workflows expect sRGB art.">Colour profile: ${p.name} (not sRGB)</span>`
  }</div>
${!f.error && f.filler && html`<label class="check filler" title="${SHOP_FILLER_HINT}"><input type="checkbox" data-change="fillerShop" data-file="${e.file}"${raw(f.shopFiller ? " checked" : "")}> Fill gaps anywhere</label>`}
${
  problem
    ? html`<div class="bad">${problem}</div>`
    : html`${d && dpiBadgeHtml(d)}${fitLine(f)}
<div class="dadd"><input class="qty" type="number" min="1" step="1" value="1" aria-label="Quantity"><button type="button" class="btn main sm" data-act="addToSheet" data-file="${e.file}">${q > 0 ? "Add more" : "Add to sheet"}</button></div>
${q > 0 && html`<div class="dsize">On the sheet: <b>${q}</b></div>`}`
}`;
}

/**
 * The card of a listed design of the open customer. A card drawn `brief`
 * holds its picture and name only, standing in for a card far out of view:
 * hundreds of full cards (each with its controls) take the web view far
 * longer to lay out than the few on screen. The grid draws it in full as it
 * comes near the view.
 */
export function designCardHtml(e: DesignEntry, brief = false): Markup {
  const c = S.current ?? "";
  const f = infoOf(c, e.file);
  const q = onSheetQty(c, e.file);
  // A picture served by address goes straight into the markup; otherwise the
  // grid loads it and puts it in (designs.ts).
  const picture = S.thumbs.get(keyOf(c, e.file))?.url ?? (f && !f.error && !f.noThumb ? thumbAddress(c, e.file) : null);
  const current = f && f.size === e.size && f.modified === e.modified;
  if (brief) {
    return html`<div class="dcard brief${q > 0 ? " on" : ""}" data-file="${e.file}" style="--cust:${customerColor(c)}">
<div class="thumb" data-act="openDesign" data-file="${e.file}" title="Open the file">${picture && html`<img src="${picture}" alt="" draggable="false">`}</div>
<div class="dbody"><div class="dname" title="${e.file}">${stemOf(e.file)}</div></div>
</div>`;
  }
  return html`<div class="dcard${q > 0 ? " on" : ""}" data-file="${e.file}" style="--cust:${customerColor(c)}">
${
  f && !f.error &&
  html`<button type="button" class="star-toggle${f.filler ? " on" : ""}" data-act="toggleFiller" data-file="${e.file}" aria-pressed="${f.filler ? "true" : "false"}" title="${f.filler ? "Gap Filler — click to unmark" : "Mark as a Gap Filler"}">${f.filler ? "★" : "☆"}</button>`
}<div class="thumb" data-act="openDesign" data-file="${e.file}" title="Open the file">${picture && html`<img src="${picture}" alt="" draggable="false">`}</div>
<div class="dbody">
<div class="dname" title="${e.file}">${stemOf(e.file)}</div>
${current && f ? factsHtml(e, f, q) : html`<div class="dsize">Reading…</div>`}
<div class="dtools"><button type="button" class="link" data-act="renameDesign" data-file="${e.file}">Rename</button><button type="button" class="link danger" data-act="deleteDesign" data-file="${e.file}">Delete</button></div>
</div>
</div>`;
}
