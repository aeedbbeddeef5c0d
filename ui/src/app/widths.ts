// Print widths: the named presets, and the DPI a typed width gives. Sheet
// art is 300 or 150 DPI, so a width within 4 % of one of those is nudged to
// hit it exactly; any other width keeps the resolution it gives. Korvu never
// adds detail.
import { inch } from "./util";

export const WIDTH_PRESETS: readonly { label: string; w: number }[] = [
  { label: 'Adult Front 11.5"', w: 11.5 },
  { label: 'Youth Front 9"', w: 9 },
  { label: 'Sleeve 3"', w: 3 },
  { label: 'Pocket 4"', w: 4 },
];

/** The width of the preset within 0.05 in of `inches`, as text ("11.5"), or "". */
export function presetMatch(inches: number): string {
  // The slack keeps 9.05 within reach of 9 despite binary fractions.
  const p = WIDTH_PRESETS.find((p) => Math.abs(p.w - inches) <= 0.05 + 1e-9);
  return p ? String(p.w) : "";
}

const NUDGE_DPIS = [300, 150];
const NUDGE = 0.04;
/** The smallest width difference the note reports, in inches. */
const NOTE_DIFF = 0.005;
// Both limits count as reached at their decimal value: in binary 312 ÷ 300 − 1
// comes out a hair past 0.04, and 2.005 − 600 ÷ 300 a hair short of 0.005.
const SLACK = 1e-9;

/**
 * The DPI that a print width of w inches gives art px pixels wide, and the
 * note the user sees about it ("" when the width is exactly what was typed).
 * w must be above 0.
 */
export function widthDpi(px: number, w: number): { dpi: number; note: string } {
  const raw = px / w;
  const near = NUDGE_DPIS.find((d) => Math.abs(raw / d - 1) <= NUDGE + SLACK);
  if (near !== undefined) {
    const width = px / near;
    const note = Math.abs(width - w) >= NOTE_DIFF - SLACK ? `Set to ${inch(width)} in wide (${near} DPI). Korvu does not add detail.` : "";
    return { dpi: near, note };
  }
  const dpi = Math.round(raw * 10) / 10;
  return { dpi, note: `At ${inch(w)} in this design is ${Math.round(dpi)} DPI. Korvu keeps that resolution and does not add detail.` };
}
