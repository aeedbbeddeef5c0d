// Shared by the plan tests: a plan context over given design facts, read
// through the app's own design checks, and facts read from a PNG by the
// engine the way the library reads them.
import type { DureRizeveApi } from "../src/engine/api";
import { designProblem, dpiOf, printSize } from "../src/app/design-checks";
import type { DesignFacts } from "../src/app/facts";
import type { PlanContext } from "../src/app/plan";
import { S, type SheetItem } from "../src/app/state";
import { defaultSettings, type Settings } from "../src/settings/defaults";

export type Meta = Record<string, { files: Record<string, DesignFacts> }>;

/**
 * A plan context over the given facts; settings start from the defaults.
 * The design checks read the engine and the settings from the page's
 * globals, so those are set here too.
 */
export function context(E: DureRizeveApi, items: SheetItem[], meta: Meta, settings: Partial<Settings> = {}): PlanContext {
  const s = { ...defaultSettings(), ...settings };
  globalThis.DureRizeve = E;
  S.settings = s;
  const infoOf = (customer: string, file: string) => meta[customer]?.files[file];
  return { items, settings: s, meta, facts: { infoOf, dpiOf, designProblem, printSize }, E };
}

export const SRGB = { kind: "none", space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" } as const;

/** Facts of a design w × h pixels at dpi, untagged, fully used (no transparent border). */
export const facts = (w: number, h: number, dpi: number | null, more: Partial<DesignFacts> = {}): DesignFacts => ({
  v: 3,
  size: w * h,
  modified: 0,
  w,
  h,
  dpi,
  trim: { x: 0, y: 0, w, h },
  profile: { ...SRGB },
  ...more,
});

/** The facts the library stores for a PNG: header size and DPI, exact trim box, profile. */
export async function factsOfPng(E: DureRizeveApi, bytes: Uint8Array, more: Partial<DesignFacts> = {}): Promise<DesignFacts> {
  const image = await E.decode(bytes, "design");
  const profile = await E.profile(image);
  return { v: 3, size: bytes.length, modified: 0, w: image.w, h: image.h, dpi: image.dpi, trim: E.trimBox(image), profile, ...more };
}
