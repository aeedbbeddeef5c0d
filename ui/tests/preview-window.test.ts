// When a preview may keep its pixels: two sheets get equal signatures only
// when a painting of each would put down the same pixels. Each case changes
// one thing a painting reads.
import { describe, expect, it } from "vitest";
import { facts } from "./plan-support";
import type { PlannedCopy, PlannedSheet } from "../src/app/plan";
import type { Picture, PreviewLook } from "../src/app/previews";
import { previewSignature, sameSignature } from "../src/app/preview-window";

const INFO = facts(600, 300, 300, { trim: { x: 100, y: 50, w: 400, h: 200 }, tscale: 1 / 3 });
const pictures: Record<string, Picture> = { logo: { width: 200 } as Picture, star: { width: 50 } as Picture };

function copy(file: string, x: number, y: number, turned = false): PlannedCopy {
  return { row: { item: { customer: "Acme", file, qty: 2 }, info: { ...INFO }, box: { x: 100, y: 50, w: 400, h: 200 }, pw: 400, ph: 200 }, x, y, w: 400, h: 200, turned };
}
const star = (x: number): PlannedCopy => ({
  filler: { customer: "Shop", file: "star.png", wIn: 0.5, hIn: 0.5, info: facts(150, 150, 300, { filler: true }) },
  x,
  y: 400,
  w: 150,
  h: 150,
  turned: false,
});
/** Made afresh each time: equal sheets never share objects. */
const sheet = (): PlannedSheet => ({ W: 6600, H: 3000, placed: [copy("logo.png", 0, 0), copy("logo.png", 420, 0), star(900)], cuts: [1500], bands: [{ name: "Acme", y: 0 }] });
const look = (more: Partial<PreviewLook> = {}): PreviewLook => ({
  checker: "dark",
  trim: true,
  picture: (_c, f) => pictures[f.replace(".png", "")] ?? null,
  infoOf: () => null,
  color: () => "#3B82F6",
  ...more,
});

describe("preview signatures", () => {
  const base = previewSignature(sheet(), 330, 1, look());
  const changed = (edit: (s: PlannedSheet) => void, width = 330, ratio = 1, l = look()) => {
    const s = sheet();
    edit(s);
    return previewSignature(s, width, ratio, l);
  };

  it("are equal for a sheet made again from equal parts", () => {
    expect(sameSignature(base, changed(() => {}))).toBe(true);
  });

  it.each<[string, () => ReturnType<typeof previewSignature>]>([
    ["a copy moved", () => changed((s) => (s.placed[1].x += 1))],
    ["a copy turned", () => changed((s) => (s.placed[0].turned = true))],
    ["a copy of another size", () => changed((s) => (s.placed[0].h -= 1))],
    ["a copy of another design", () => changed((s) => (s.placed[1] = copy("badge.png", 420, 0)))],
    ["another crop box", () => changed((s) => (s.placed[0].row!.box.w = 300))],
    ["a filler moved", () => changed((s) => (s.placed[2].x -= 10))],
    ["a copy more", () => changed((s) => s.placed.push(copy("logo.png", 0, 220)))],
    ["a copy fewer", () => changed((s) => s.placed.pop())],
    ["another cut line", () => changed((s) => (s.cuts = [1400]))],
    ["another strip name", () => changed((s) => (s.bands = [{ name: "Beta", y: 0 }]))],
    ["a longer sheet", () => changed((s) => (s.H += 300))],
    ["another width on screen", () => changed(() => {}, 331)],
    ["another pixel ratio", () => changed(() => {}, 330, 2)],
    ["the light checkerboard", () => changed(() => {}, 330, 1, look({ checker: "light" }))],
    ["trimming off", () => changed(() => {}, 330, 1, look({ trim: false }))],
    ["another customer colour", () => changed(() => {}, 330, 1, look({ color: () => "#EF4444" }))],
    ["a thumbnail loaded again", () => changed(() => {}, 330, 1, look({ picture: (_c, f) => (f === "logo.png" ? ({ width: 200 } as Picture) : pictures.star) }))],
    ["a thumbnail still on its way", () => changed(() => {}, 330, 1, look({ picture: (_c, f) => (f === "logo.png" ? null : pictures.star) }))],
  ])("differ for %s", (_name, other) => {
    expect(sameSignature(base, other())).toBe(false);
  });
});
