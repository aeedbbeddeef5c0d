// The sheet options of the panel's Details section: film cost per foot, Gap
// Fillers per sheet and trimming, and the reading of what is typed into them.
import { html, raw, type Markup } from "./html";
import { FILLER_MAX_DEFAULT } from "./plan";
import type { Settings } from "../settings/defaults";

export const FILM_COST_TEXTS = {
  negative: "Film cost can't be negative.",
  range: "Film cost has to be between $0.10 and $50 a foot.",
  fillerNegative: "Max fillers can't be negative.",
} as const;

/** A typed film cost as stored ("0.10"), or the message that refuses it. */
export function filmCostOf(text: string): { value: string } | { error: string } {
  const t = text.trim();
  const n = Number(t);
  if (t !== "" && n < 0) return { error: FILM_COST_TEXTS.negative };
  if (t === "" || !(n >= 0.1 && n <= 50)) return { error: FILM_COST_TEXTS.range };
  return { value: (Math.round(n * 100 * (1 + Number.EPSILON)) / 100).toFixed(2) };
}

/** A typed filler count as stored (at most 500), or the message that refuses it. */
export function fillerMaxOf(text: string): { value: number } | { error: string } {
  const n = parseInt(text.trim(), 10);
  if (!(n >= 0)) return { error: FILM_COST_TEXTS.fillerNegative };
  return { value: Math.min(500, n) };
}

export function sheetOptionsHtml(st: Settings): Markup {
  const max = typeof st.fillerMax === "number" ? st.fillerMax : FILLER_MAX_DEFAULT;
  return html`<div class="sopts">
  <label>Film cost per foot <span class="money">$<input type="number" min="0.10" max="50" step="0.05" value="${st.filmCostPerFt}" data-change="filmCost"></span></label>
  <label>Max fillers per sheet <input type="number" min="0" max="500" step="1" value="${max}" data-change="fillerMax"></label>
  <label class="check"><input type="checkbox" data-change="optTrim"${raw(st.trim ? " checked" : "")}> Trim empty edges</label>
</div>`;
}
