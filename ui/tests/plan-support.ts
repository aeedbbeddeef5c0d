// Shared by the plan tests: the design facts functions written out plainly
// from their rules, a plan context over them, and facts read from a PNG by
// the engine the way the library reads them.
import type { DureRizeveApi } from "../src/engine/api";
import type { DesignFacts, FactsView, PlanContext } from "../src/app/plan";
import type { SheetItem } from "../src/app/state";
import { defaultSettings, type Settings } from "../src/settings/defaults";

type Meta = Record<string, { files: Record<string, DesignFacts> }>;

export function factsView(E: DureRizeveApi, meta: Meta, settings: Settings): FactsView {
  const dpiOf = (f: DesignFacts) => f.dpiSet || f.dpi || null;
  return {
    infoOf: (customer, file) => meta[customer]?.files[file],
    dpiOf,
    designProblem(f) {
      if (!f) return "Not read yet";
      if (f.error) return f.error;
      if (!dpiOf(f)) return "No DPI saved in the file — set its print width";
      return E.profileProblems([{ name: "It", profile: f.profile }])[0] ?? "";
    },
    printSize(f) {
      const dpi = dpiOf(f);
      if (!dpi) return null;
      const box = settings.trim && f.trim ? f.trim : { w: f.w ?? 0, h: f.h ?? 0 };
      return { w: box.w / dpi, h: box.h / dpi };
    },
  };
}

/** A plan context over the given facts; settings start from the defaults. */
export function context(E: DureRizeveApi, items: SheetItem[], meta: Meta, settings: Partial<Settings> = {}): PlanContext {
  const s = { ...defaultSettings(), ...settings };
  return { items, settings: s, meta, facts: factsView(E, meta, s), E };
}

export const SRGB = { kind: "none", space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" } as const;

/** Facts of a design w × h pixels at dpi, untagged, fully used (no transparent border). */
export const facts = (w: number, h: number, dpi: number | null, more: Partial<DesignFacts> = {}): DesignFacts => ({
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
  return { w: image.w, h: image.h, dpi: image.dpi, trim: E.trimBox(image), profile, ...more };
}
