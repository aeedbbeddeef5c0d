// The four layout modes, in the order of the mode bar and of the keys 1 to 4.
import type { LayoutMode } from "../settings/defaults";

export const LAYOUTS: readonly { mode: LayoutMode; label: string; tip: string }[] = [
  { mode: "tight", label: "Tight Pack", tip: "Auto-rotates 90° to squeeze every inch from the roll." },
  { mode: "rows", label: "Rows", tip: "Straight, aligned lines for fast clean cuts." },
  { mode: "bands", label: "Group by customer", tip: "Each customer on their own strip, A to Z, with dashed cut lines." },
  { mode: "upright", label: "Upright", tip: "Packs tight with no rotation — every design stays upright." },
];

export const modeTip = (m: string): string => LAYOUTS.find((l) => l.mode === m)?.tip ?? "";
/** Main designs may turn a quarter only where the mode packs by turning. */
export const modeTurns = (m: string): boolean => m === "tight" || m === "bands";
