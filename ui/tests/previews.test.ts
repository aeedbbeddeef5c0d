// Sheet previews painted onto a surface that records its calls: scale and
// pixel ratio, the checkerboard, placeholders for thumbnails still on their
// way, the turn of turned art, Gap Filler outlines and stars, customer
// swatches, cut lines, strip names, and a record's sheets.
import { describe, expect, it } from "vitest";
import { facts } from "./plan-support";
import type { DesignFacts } from "../src/app/facts";
import type { PlannedCopy, PlannedSheet } from "../src/app/plan";
import { MAX_BUFFER_AREA, MAX_BUFFER_SIDE, paintSheet, previewGeometry, PREVIEW_LOOK, recordSheet, starPoints, type Picture, type PreviewLook, type Surface } from "../src/app/previews";

type Call = [string, ...unknown[]];

/** A surface that logs every call, with the fill and stroke styles in force at the time. */
function recorder(): { g: Surface; calls: Call[] } {
  const calls: Call[] = [];
  const state = { fillStyle: "", strokeStyle: "", lineWidth: 1, font: "" };
  const g = new Proxy(state, {
    get(t, k: string) {
      if (k in t) return t[k as keyof typeof t];
      return (...args: unknown[]) => {
        const style = k === "fillRect" || k === "fill" || k === "fillText" ? t.fillStyle : k === "strokeRect" || k === "stroke" ? t.strokeStyle : undefined;
        calls.push(style === undefined ? [k, ...args] : [k, style, ...args]);
      };
    },
    set(t, k: string, v) {
      (t as Record<string, unknown>)[k] = v;
      return true;
    },
  }) as unknown as Surface;
  return { g, calls };
}

const pic = (width: number): Picture => ({ width }) as unknown as Picture;

function look(pictures: Record<string, Picture | null> = {}, more: Partial<PreviewLook> = {}): PreviewLook {
  return {
    checker: "dark",
    trim: true,
    picture: (c, f) => pictures[`${c} / ${f}`] ?? null,
    infoOf: () => null,
    color: () => "#3B82F6",
    ...more,
  };
}

// A 600 × 300 design whose art is the middle 400 × 200; thumbnails at a third.
const INFO: DesignFacts = facts(600, 300, 300, { trim: { x: 100, y: 50, w: 400, h: 200 }, tscale: 1 / 3 });
const BOX = { x: 100, y: 50, w: 400, h: 200 };

function main(x: number, y: number, w: number, h: number, turned = false, customer = "Acme"): PlannedCopy {
  return { row: { item: { customer, file: "logo.png", qty: 1 }, info: INFO, box: BOX, pw: 400, ph: 200 }, x, y, w, h, turned };
}
function filler(x: number, y: number, side: number): PlannedCopy {
  return { filler: { customer: "Shop", file: "star.png", wIn: side / 300, hIn: side / 300, info: facts(side, side, 300, { filler: true }) }, x, y, w: side, h: side, turned: false };
}
const sheet = (placed: PlannedCopy[], more: Partial<PlannedSheet> = {}): PlannedSheet => ({ W: 6600, H: 3000, placed, cuts: [], bands: [], ...more });

/** Equal calls, numbers to nine places. */
function same(got: Call | undefined, want: Call): void {
  expect(got?.length).toBe(want.length);
  want.forEach((w, i) => (typeof w === "number" ? expect(got?.[i]).toBeCloseTo(w, 9) : expect(got?.[i]).toEqual(w)));
}

const after = (calls: Call[], name: string) => calls.filter((c) => c[0] === name);
/** The calls after the checkerboard (every fillRect of 8 × 8 at a square corner, and the ground). */
const drawing = (calls: Call[]) => calls.slice(calls.findIndex((c, i) => i > 0 && !(c[0] === "fillRect" && c[4] === 8 && c[5] === 8)));

describe("preview geometry", () => {
  it.each([
    // W, H, width on screen, ratio → scale, height, buffer
    [6600, 3000, 330, 1, 0.05, 150, 330, 150],
    [6600, 3000, 330, 2, 0.05, 150, 660, 300],
    [6600, 36000, 220, 1.5, 1 / 30, 1200, 330, 1800],
    [6600, 1, 330, 1, 0.05, 1, 330, 1], // never under one pixel high
    [6600, 3001, 333, 1.25, 333 / 6600, 151, 416, 189],
    // A sheet 250 ft long: the buffer keeps within what a canvas can hold.
    [6600, 900_000, 660, 2, 0.1, 90_000, 240, 32_767],
    [6600, 240_000, 660, 2, 0.1, 24_000, 679, 24_700], // 80 ft: the area binds
  ])("%i × %i px at %i css px, ratio %s", (W, H, css, ratio, scale, height, bufW, bufH) => {
    const g = previewGeometry(W, H, css, ratio);
    expect(g.scale).toBeCloseTo(scale, 12);
    expect([g.height, g.bufW, g.bufH]).toEqual([height, bufW, bufH]);
    expect(g.bufH).toBeLessThanOrEqual(MAX_BUFFER_SIDE);
    expect(g.bufW * g.bufH).toBeLessThanOrEqual(MAX_BUFFER_AREA * 1.001);
  });

  it("the star has ten corners from straight above, alternately out and in", () => {
    const pts = starPoints(10, 20, 5);
    expect(pts).toHaveLength(10);
    expect(pts[0][0]).toBeCloseTo(10);
    expect(pts[0][1]).toBeCloseTo(15);
    pts.forEach(([x, y], i) => expect(Math.hypot(x - 10, y - 20)).toBeCloseTo(i % 2 ? 2.1 : 5));
    // The second corner is clockwise on screen: to the right of the top.
    expect(pts[1][0]).toBeGreaterThan(10);
  });
});

describe("painting a sheet", () => {
  it("lays the checkerboard from the top-left corner in the chosen pair", () => {
    for (const [checker, [a, b]] of Object.entries(PREVIEW_LOOK.checker)) {
      const { g, calls } = recorder();
      paintSheet(g, sheet([], { W: 330, H: 16 }), 33, look({}, { checker }));
      expect(calls[0]).toEqual(["fillRect", b, 0, 0, 33, 2]);
      // The first square in the first colour is the second one of the top row.
      expect(calls[1]).toEqual(["fillRect", a, 8, 0, 8, 8]);
    }
    const { g, calls } = recorder();
    paintSheet(g, sheet([], { W: 160, H: 160 }), 16, look());
    expect(after(calls, "fillRect").slice(1).map((c) => [c[2], c[3]])).toEqual([[8, 0], [0, 8]]);
  });

  it("draws a thumbnail not arrived yet as a cyan block, and the picture once it has", () => {
    const copy = main(660, 330, 800, 400);
    const waiting = recorder();
    paintSheet(waiting.g, sheet([copy]), 330, look());
    expect(drawing(waiting.calls)).toEqual([["fillRect", PREVIEW_LOOK.mainBlock, 33, 16.5, 40, 20]]);

    const loaded = recorder();
    const p = pic(200);
    paintSheet(loaded.g, sheet([copy]), 330, look({ "Acme / logo.png": p }));
    const [draw, swatch] = drawing(loaded.calls);
    // The crop box at the thumbnail's scale, into the copy's box on screen.
    expect(draw.slice(0, 2)).toEqual(["drawImage", p]);
    draw.slice(2).forEach((v, i) => expect(v).toBeCloseTo([100 / 3, 50 / 3, 400 / 3, 200 / 3, 33, 16.5, 40, 20][i], 9));
    same(swatch, ["fillRect", "#3B82F6", 35, 18.5, 7, 4]);

    // A thumbnail that failed (width 0) is still a block.
    const failed = recorder();
    paintSheet(failed.g, sheet([copy]), 330, look({ "Acme / logo.png": pic(0) }));
    expect(drawing(failed.calls)).toEqual([["fillRect", PREVIEW_LOOK.mainBlock, 33, 16.5, 40, 20]]);
  });

  it("turns turned art a quarter counter-clockwise, its top-left at the box's bottom-left", () => {
    const { g, calls } = recorder();
    const p = pic(200);
    paintSheet(g, sheet([main(660, 330, 200, 400, true)]), 330, look({ "Acme / logo.png": p }));
    const [save, move, turn, draw, restore] = drawing(calls);
    expect([save, move, turn, restore]).toEqual([["save"], ["translate", 33, 16.5 + 20], ["rotate", -Math.PI / 2], ["restore"]]);
    expect(draw.slice(-4)).toEqual([0, 0, 20, 10]);
  });

  it.each([
    // on-screen size → swatch shown; the swatch's size is a fifth, at most 7
    [15.95, false, 0],
    [16, true, 3.2],
    [50, true, 7],
  ])("a copy %f px across shows a swatch: %s", (side, shown, size) => {
    const { g, calls } = recorder();
    paintSheet(g, sheet([main(0, 0, side * 20, side * 20)]), 330, look({ "Acme / logo.png": pic(200) }));
    const swatches = drawing(calls).filter((c) => c[0] === "fillRect");
    expect(swatches).toHaveLength(shown ? 1 : 0);
    if (shown) same(swatches[0], ["fillRect", "#3B82F6", 2, 2, size, size]);
  });

  it.each([
    [31.9, false],
    [32, true],
  ])("a Gap Filler %f px across is outlined in amber and shows a star: %s", (side, star) => {
    const { g, calls } = recorder();
    paintSheet(g, sheet([filler(200, 400, side * 20)]), 330, look());
    const d = drawing(calls);
    same(d[0], ["fillRect", PREVIEW_LOOK.fillerBlock, 10, 20, side, side]);
    same(d[1], ["strokeRect", PREVIEW_LOOK.fillerLine, 10.5, 20.5, side - 1, side - 1]);
    const fills = d.filter((c) => c[0] === "fill");
    expect(fills).toEqual(star ? [["fill", PREVIEW_LOOK.starFill]] : []);
    if (star) same(d.find((c) => c[0] === "moveTo"), ["moveTo", 10 + side - 8, 20 + 8 - 5.5]);
  });

  it("draws a Gap Filler's picture with its whole image when trimming is off", () => {
    const { g, calls } = recorder();
    const f = filler(0, 0, 600);
    if (f.filler) f.filler.info = facts(600, 600, 300, { filler: true, trim: { x: 50, y: 50, w: 500, h: 500 }, tscale: 0.5 });
    const p = pic(300);
    paintSheet(g, sheet([f]), 330, look({ "Shop / star.png": p }, { trim: false }));
    expect(drawing(calls)[0]).toEqual(["drawImage", p, 0, 0, 300, 300, 0, 0, 30, 30]);
    const trimmed = recorder();
    paintSheet(trimmed.g, sheet([f]), 330, look({ "Shop / star.png": p }, { trim: true }));
    expect(drawing(trimmed.calls)[0]).toEqual(["drawImage", p, 25, 25, 250, 250, 0, 0, 30, 30]);
  });

  it("draws dashed cut lines across the sheet and strip names below each strip's top", () => {
    const { g, calls } = recorder();
    paintSheet(g, sheet([], { cuts: [1200], bands: [{ name: "Acme", y: 75 }, { name: "Zed <b>", y: 1500 }] }), 330, look());
    expect(after(calls, "setLineDash")).toEqual([["setLineDash", [5, 4]]]);
    expect(after(calls, "moveTo")).toEqual([["moveTo", 0, 60]]);
    expect(after(calls, "lineTo")).toEqual([["lineTo", 330, 60]]);
    expect(after(calls, "fillText")).toEqual([
      ["fillText", PREVIEW_LOOK.stripName, "Acme", 4, 15.75],
      ["fillText", PREVIEW_LOOK.stripName, "Zed <b>", 4, 87],
    ]);
    const top = recorder();
    paintSheet(top.g, sheet([], { bands: [{ name: "A", y: 0 }] }), 330, look());
    expect(after(top.calls, "fillText")[0].slice(-2)).toEqual([4, 12]);
  });
});

describe("a record's sheets", () => {
  it("uses the loaded facts' trim box, else the piece's upright size, and keeps no cuts or strips", () => {
    const infoOf = (c: string) => (c === "Acme" ? INFO : null);
    const s = recordSheet(
      {
        widthIn: 22,
        lengthIn: 10.5,
        pieces: [
          { customer: "Acme", file: "logo.png", x: 75, y: 75, w: 400, h: 200 },
          { customer: "Gone", file: "old.png", x: 500, y: 75, w: 300, h: 900, turned: true },
        ],
      },
      300,
      true,
      infoOf,
    );
    expect([s.W, s.H, s.cuts, s.bands]).toEqual([6600, 3150, [], []]);
    expect(s.placed.map((p) => p.row?.box)).toEqual([BOX, { x: 0, y: 0, w: 900, h: 300 }]);
    expect(s.placed.map((p) => p.turned)).toEqual([false, true]);
    expect(recordSheet({ widthIn: 22, lengthIn: 1, pieces: [{ customer: "Acme", file: "logo.png", x: 0, y: 0, w: 600, h: 300 }] }, 300, false, infoOf).placed[0].row?.box).toEqual({
      x: 0,
      y: 0,
      w: 600,
      h: 300,
    });
  });
});
