// The settings record: its keys in their stored order, their defaults, and
// the repair made while loading settings.json. Pure, so it can be tested
// without a page.
import { defaultFillGaps, migrateSettings, type SettingsRecord } from "./migrate";

export type LayoutMode = "tight" | "rows" | "bands" | "upright";

export interface Settings {
  library: string;
  widthIn: number;
  lengths: number[];
  lengthIn: number;
  padToLength: boolean;
  edgeIn: number;
  gapIn: number;
  minDpi: number;
  trim: boolean;
  turn: boolean;
  hotFolder: string;
  theme: string;
  checker: string;
  stripDust: boolean;
  layoutMode: LayoutMode;
  fillGaps: boolean;
  filmCostPerFt: string;
  drawCuts: boolean;
  drawLabels: boolean;
  fillerMax: number;
  /** Keys written by other releases are carried along and saved back. */
  [extra: string]: unknown;
}

export const DEFAULTS: Readonly<Settings> = Object.freeze({
  library: "",
  widthIn: 22,
  lengths: [60, 120],
  lengthIn: 0,
  padToLength: true,
  edgeIn: 0.25,
  gapIn: 0.25,
  minDpi: 150,
  trim: true,
  turn: true,
  hotFolder: "",
  theme: "dark",
  checker: "dark",
  stripDust: true,
  layoutMode: "tight",
  fillGaps: true,
  filmCostPerFt: "1.20",
  drawCuts: false,
  drawLabels: false,
  fillerMax: 20,
});

/** A fresh copy of the defaults (their list must not be shared). */
export function defaultSettings(): Settings {
  return { ...DEFAULTS, lengths: [...DEFAULTS.lengths] };
}

function filmCost(v: unknown): string {
  const n = parseFloat(String(v));
  if (!(n >= 0.1 && n <= 50)) return "1.20";
  // Round half up in decimal, not through binary halves (1.005 → 1.01).
  return (Math.round(n * 100 * (1 + Number.EPSILON)) / 100).toFixed(2);
}

function fillerMax(v: unknown): number {
  const n = parseInt(String(v), 10);
  return n >= 0 && n <= 500 ? n : 20;
}

/**
 * The settings in force for a parsed settings.json (anything JSON.parse
 * gave, or undefined when there was no usable file): migrated, laid over the
 * defaults, with gap filling, film cost and filler count repaired and the
 * library defaulted. Keys the defaults lack follow the defaults' keys.
 */
export function settleSettings(parsed: unknown, defaultLibrary: string): Settings {
  const migrated: SettingsRecord = migrateSettings(parsed);
  const s = { ...defaultSettings(), ...migrated } as Settings;
  s.fillGaps = defaultFillGaps(parsed);
  s.filmCostPerFt = filmCost(s.filmCostPerFt);
  s.fillerMax = fillerMax(s.fillerMax);
  if (!s.library) s.library = defaultLibrary;
  return s;
}

/** settings.json's text: the whole record, 2-space indentation. */
export function settingsJson(s: Settings): string {
  return JSON.stringify(s, null, 2);
}
