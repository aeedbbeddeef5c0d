// What the design facts say to the shop: the DPI in force, why a design
// can't go on a sheet, the resolution words, and the size it prints at.
// Readers only: nothing here changes facts or state.
import type { PixelBox } from "../backend/types";
import type { DesignFacts } from "./facts";
import { S } from "./state";

export const CHECK_TEXTS = {
  notRead: "Not read yet",
  noDpi: "No DPI saved in the file — set its print width",
} as const;

export const DEFAULT_MIN_DPI = 150;
export const FULL_DPI = 300;

/** The name the profile check gives a single design on its card. */
const SINGLE_DESIGN = "It";

const positive = (n: unknown): n is number => typeof n === "number" && n > 0;

/** The DPI set in the app, else the file's own, else null. */
export function dpiOf(facts: DesignFacts | null | undefined): number | null {
  if (positive(facts?.dpiSet)) return facts.dpiSet;
  if (positive(facts?.dpi)) return facts.dpi;
  return null;
}

// The profile check's answers by profile, per engine. The check is a pure
// function of the profile, and the panel asks it for every design several
// times a draw (the plan, the item list, the preflight list): a call into
// the engine each time cost more than the rest of those readers together.
// A shop's designs carry a handful of distinct profiles; past KEPT_PROFILES
// the answers are forgotten and asked again.
const KEPT_PROFILES = 64;
const profileAnswers = new WeakMap<object, Map<string, string>>();

function profileProblemOf(profile: DesignFacts["profile"] | null): string {
  const E = globalThis.DureRizeve;
  let answers = profileAnswers.get(E);
  if (!answers) profileAnswers.set(E, (answers = new Map()));
  const key = JSON.stringify(profile);
  let problem = answers.get(key);
  if (problem === undefined) {
    if (answers.size >= KEPT_PROFILES) answers.clear();
    // CMYK, grey and Lab profiles are refused by the engine's profile check;
    // its words name the design "It" on a card.
    problem = E.profileProblems([[SINGLE_DESIGN, profile]])[0] ?? "";
    answers.set(key, problem);
  }
  return problem;
}

/** Why the design cannot go on a sheet, or "" when it can. */
export function designProblem(facts: DesignFacts | null | undefined): string {
  if (!facts) return CHECK_TEXTS.notRead;
  if (facts.error) return facts.error;
  if (dpiOf(facts) === null) return CHECK_TEXTS.noDpi;
  return profileProblemOf(facts.profile ?? null);
}

export type DpiKind = "ok" | "soft" | "low";

/** The resolution words of cards and the preflight list, against the shop's minimum. */
export function dpiLevel(dpi: number): { kind: DpiKind; text: string } {
  const n = Math.round(dpi);
  const min = S.settings?.minDpi ?? DEFAULT_MIN_DPI;
  if (n >= FULL_DPI) return { kind: "ok", text: `${n} DPI ✓` };
  if (n >= min) return { kind: "soft", text: `⚠ ${n} DPI — may print soft` };
  return { kind: "low", text: `⚠ ${n} DPI — low resolution, likely blurry` };
}

/** The trim box while trimming is on and a box is known. */
function artBox(facts: DesignFacts): PixelBox | null {
  const trimOn = S.settings?.trim ?? true;
  return trimOn && facts.trim ? facts.trim : null;
}

/** The width in pixels a typed print width applies to: what a person measures. */
export function artWidthPx(facts: DesignFacts): number {
  return artBox(facts)?.w ?? facts.w ?? 0;
}

/** The printed size in inches, or null when the design has no DPI (or no size). */
export function printSize(facts: DesignFacts): { w: number; h: number } | null {
  const dpi = dpiOf(facts);
  if (dpi === null) return null;
  const box = artBox(facts) ?? (facts.w !== undefined && facts.h !== undefined ? { w: facts.w, h: facts.h } : null);
  return box ? { w: box.w / dpi, h: box.h / dpi } : null;
}
