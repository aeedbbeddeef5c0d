// The sheet plan on engine.wasm: its problems and notes, the fit check,
// fixed lengths, Gap Fillers, film figures and the cost of each mode, and
// the quantities of sheet items.
import { beforeAll, describe, expect, it, vi } from "vitest";
import { loadApi } from "./engine-support";
import { context, facts } from "./plan-support";
import type { DureRizeveApi } from "../src/engine/api";
import type { DesignFacts } from "../src/app/facts";
import { fillerBandHintIn, fillerWarningsIn, knownFillersIn, planSheetIn } from "../src/app/plan";
import { addItem, copiesOf, typedQty } from "../src/app/sheet-items";
import type { SheetItem } from "../src/app/state";

let E: DureRizeveApi;
beforeAll(async () => {
  E = await loadApi();
});

const CMYK = { kind: "icc", space: "CMYK", name: "Coated FOGRA39", srgbLike: false, key: "CMYK|coated fogra39" } as const;
const ADOBE = { kind: "icc", space: "RGB ", name: "Adobe RGB (1998)", srgbLike: false, key: "RGB |adobe rgb (1998)" } as const;
const item = (customer: string, file: string, qty = 1): SheetItem => ({ customer, file, qty });

describe("quantities", () => {
  it.each([
    [3, 3],
    [2.7, 2],
    [0, 1],
    [-4, 1],
    [NaN, 1],
    ["abc", 1],
    [undefined, 1],
    ["5", 5],
  ])("adding %s adds %i copies", (qty, copies) => {
    expect(copiesOf(qty)).toBe(copies);
  });

  it.each([
    ["4", 4],
    ["12 ", 12],
    ["2.5", 2],
    ["0", null],
    ["-3", null],
    ["abc", null],
    ["", null],
  ])("a typed quantity %j reads as %s", (text, qty) => {
    expect(typedQty(text)).toBe(qty);
  });

  it("keeps one item per customer and file, in the order first added", () => {
    const items: SheetItem[] = [];
    addItem(items, "Acme", "logo.png", 2);
    addItem(items, "Beta", "logo.png", 0);
    addItem(items, "Acme", "logo.png", -1);
    addItem(items, "Acme", "Logo.png", "x");
    expect(items).toEqual([item("Acme", "logo.png", 3), item("Beta", "logo.png", 1), item("Acme", "Logo.png", 1)]);
  });
});

describe("problems", () => {
  const fine = facts(600, 600, 300);
  it.each([
    ["a design that is not found", undefined, "Acme / bad.png: Not found — was it moved or renamed?"],
    ["a design with no DPI", facts(600, 600, null), "Acme / bad.png: No DPI saved in the file — set its print width"],
    ["a design that can't be read", { ...fine, error: "bad.png: unsupported PNG type" }, "Acme / bad.png: bad.png: unsupported PNG type"],
    [
      "a CMYK design",
      { ...fine, profile: { ...CMYK } },
      "Acme / bad.png: It is tagged with a CMYK colour profile (Coated FOGRA39). Re-save it as RGB with the sRGB profile, then add it again.",
    ],
  ])("%s leaves the whole plan without sheets and names the design", (_, bad, text) => {
    const files: Record<string, DesignFacts> = { "good.png": fine };
    if (bad) files["bad.png"] = bad as DesignFacts;
    const plan = planSheetIn(context(E, [item("Acme", "good.png", 5), item("Acme", "bad.png")], { Acme: { files } }));
    // A problem of the design itself stops the plan before the profile stage.
    expect(plan).toEqual({ problems: [text], sheets: [], dpi: 300 });
  });

  it.each([
    [[2000], null],
    [[1999, 2], "A plan of 2001 copies is more than the 2000 that can be laid out while you work."],
    [[3000000], "A plan of 3000000 copies is more than the 2000 that can be laid out while you work."],
  ])("copies %j: refused past what the page lays out (%s)", (qtys, text) => {
    const meta = { Acme: { files: { "a.png": facts(30, 30, 300), "b.png": facts(30, 30, 300) } } };
    const items = qtys.map((q, k) => item("Acme", k ? "b.png" : "a.png", q));
    const arrange = vi.fn(E.arrange);
    const plan = planSheetIn({ ...context(E, items, meta), E: { ...E, arrange } });
    if (text) {
      expect(plan).toEqual({ problems: [text], notes: [], sheets: [], dpi: 300 });
      expect(arrange).not.toHaveBeenCalled();
    } else {
      expect(plan.problems).toEqual([]);
      expect(plan.sheets.length).toBeGreaterThan(0);
    }
  });

  it("returns only the problems when no item is usable", () => {
    expect(planSheetIn(context(E, [item("Gone", "a.png")], {}))).toEqual({
      problems: ["Gone / a.png: Not found — was it moved or renamed?"],
      sheets: [],
    });
  });

  it("checks two items of one design for colour profiles once, and reports a mix", () => {
    const spy = vi.spyOn(E, "profileProblems");
    const ctx = context(E, [item("Acme", "a.png"), item("Acme", "a.png"), item("Beta", "p3.png")], {
      Acme: { files: { "a.png": facts(300, 300, 300) } },
      Beta: { files: { "p3.png": facts(300, 300, 300, { profile: { ...ADOBE } }) } },
    });
    const plan = planSheetIn(ctx);
    expect(spy.mock.calls.at(-1)?.[0]).toEqual([
      { name: "Acme / a.png", profile: expect.objectContaining({ key: "srgb" }) },
      { name: "Beta / p3.png", profile: expect.objectContaining({ key: ADOBE.key }) },
    ]);
    spy.mockRestore();
    expect(plan).toEqual({
      problems: [
        "The colour profiles don't match, so some colours would print wrong: Acme / a.png is sRGB or no profile; Beta / p3.png is Adobe RGB (1998). Save them all as sRGB (or all with the same profile).",
      ],
      sheets: [],
      dpi: 300,
    });
  });
});

describe("fitting the film", () => {
  // At the defaults the usable width is 22 − 2 × 0.25 = 21.5 in, 6450 pixels.
  it.each([
    ["tight", 6450, 900, true],
    ["upright", 6450, 900, true],
    ["tight", 6451, 900, true],
    ["bands", 6451, 900, true],
    ["rows", 6451, 900, false],
    ["upright", 6451, 900, false],
    ["tight", 6451, 6451, false],
  ] as const)("in %s a design %i × %i px fits: %s", (mode, w, h, ok) => {
    const plan = planSheetIn(context(E, [item("Acme", "d.png", 2)], { Acme: { files: { "d.png": facts(w, h, 300) } } }, { layoutMode: mode }));
    if (ok) {
      expect(plan.problems).toEqual([]);
      expect(plan.sheets[0].placed.map((c) => [c.w, c.h].sort((a, b) => a - b))).toEqual([
        [Math.min(w, h), Math.max(w, h)],
        [Math.min(w, h), Math.max(w, h)],
      ]);
    } else {
      expect(plan.problems).toEqual([`Acme / d.png (${Math.round((w / 300) * 100) / 100} × ${Math.round((h / 300) * 100) / 100} in) does not fit the sheet`]);
      expect(plan).toMatchObject({ sheets: [], notes: [], dpi: 300 });
      expect(plan.modes).toBeUndefined();
    }
  });

  it("refuses a design longer than a chosen length in both orientations", () => {
    const plan = planSheetIn(
      context(E, [item("Acme", "tall.png")], { Acme: { files: { "tall.png": facts(6000, 9000, 300) } } }, { lengthIn: 24, lengths: [60] }),
    );
    expect(plan.problems).toEqual(["Acme / tall.png (20 × 30 in) does not fit the sheet"]);
  });

  it("sizes a design from its trim box at its own DPI, or the whole image with trimming off", () => {
    const f = facts(1000, 800, 150, { trim: { x: 100, y: 50, w: 301, h: 200 }, dpiSet: 100 });
    const rowsOf = (trim: boolean) =>
      planSheetIn(context(E, [item("Acme", "a.png")], { Acme: { files: { "a.png": f } } }, { trim, layoutMode: "upright" })).sheets[0].placed[0];
    expect(rowsOf(true)).toMatchObject({ x: 75, y: 75, w: 903, h: 600, turned: false, row: { box: { x: 100, y: 50, w: 301, h: 200 }, pw: 903, ph: 600 } });
    expect(rowsOf(false)).toMatchObject({ w: 3000, h: 2400, row: { box: { x: 0, y: 0, w: 1000, h: 800 } } });
  });
});

describe("fixed lengths", () => {
  // 40 copies of 5 × 5 in: four across, ten rows: far more than one 24 in sheet.
  const meta = { Acme: { files: { "sq.png": facts(1500, 1500, 300) } } };
  const items = [item("Acme", "sq.png", 40)];

  it.each([true, false])("with padToLength %s every sheet is the length or its content", (padToLength) => {
    // 36 is no longer among the lengths offered: the plan still holds it.
    const plan = planSheetIn(context(E, items, meta, { lengthIn: 36, lengths: [60, 120], padToLength, layoutMode: "rows" }));
    expect(plan.problems).toEqual([]);
    expect(plan.sheets.length).toBeGreaterThan(1);
    for (const sheet of plan.sheets) {
      const content = 75 + Math.max(...sheet.placed.map((c) => c.y + c.h - 75)) + 75;
      expect(sheet.H).toBe(padToLength ? 10800 : content);
      expect(content).toBeLessThanOrEqual(10800);
    }
    expect(plan.paddedIn).toBeCloseTo(plan.sheets.reduce((n, s) => n + s.H / 300, 0), 9);
    expect(plan.film?.cost).toBeCloseTo((plan.paddedIn! / 12) * 1.2, 9);
    expect(plan.count).toBe(40);
  });

  it("sums the sheets' own savings, which may differ from the savings of the totals", () => {
    const withFiller = {
      Acme: { files: { "sq.png": facts(1500, 1500, 300), "star.png": facts(300, 300, 300, { filler: true }) } },
    };
    const plan = planSheetIn(context(E, [item("Acme", "sq.png", 30)], withFiller, { lengthIn: 36, layoutMode: "rows", fillerMax: 3 }));
    const perSheet = plan.sheets.map((s) => {
      const main = s.placed.filter((c) => c.row).reduce((n, c) => n + c.w * c.h, 0) / 90000;
      const fill = s.placed.filter((c) => c.filler).reduce((n, c) => n + c.w * c.h, 0) / 90000;
      const content = 75 + Math.max(...s.placed.filter((c) => c.row).map((c) => c.y + c.h - 75)) + 75;
      return E.filmStats({ widthIn: 22, packedIn: content / 300, paddedIn: s.H / 300, mainSqIn: main, fillerSqIn: fill, rate: 1.2 }).saved;
    });
    const fromTotals = E.filmStats({ widthIn: 22, packedIn: plan.packedIn, paddedIn: plan.paddedIn, mainSqIn: plan.mainSq, fillerSqIn: plan.fillSq, rate: 1.2 });
    expect(plan.sheets).toHaveLength(2);
    expect(plan.film?.saved).toBeCloseTo(perSheet[0] + perSheet[1], 9);
    expect(plan.film?.saved).not.toBeCloseTo(fromTotals.saved, 6);
    expect(plan.film?.cost).toBeCloseTo(fromTotals.cost, 9);
  });
});

describe("Gap Fillers", () => {
  const meta = () => ({
    Acme: { files: { "big.png": facts(3000, 3000, 300), "dot.png": facts(150, 150, 300, { filler: true }) } },
    Shop: {
      files: {
        "star.png": facts(300, 150, 300, { filler: true, shopFiller: true }),
        "gone.png": { filler: true, error: "gone.png: not a PNG file" } as DesignFacts,
        "plain.png": facts(300, 300, 300),
        "nodpi.png": facts(300, 300, null, { filler: true }),
      },
    },
  });

  it("knows every usable marked design of every loaded customer, in load order", () => {
    const ctx = context(E, [], meta());
    expect(knownFillersIn(ctx).map((f) => [f.customer, f.file, f.wIn, f.hIn])).toEqual([
      ["Acme", "dot.png", 0.5, 0.5],
      ["Shop", "star.png", 1, 0.5],
    ]);
  });

  it("warns of marked fillers that can't be read only while gap filling is on", () => {
    expect(fillerWarningsIn(context(E, [], meta(), { fillGaps: true }))).toEqual([
      "Shop / gone.png could not be read (gone.png: not a PNG file), so it was not used as a filler.",
    ]);
    expect(fillerWarningsIn(context(E, [], meta(), { fillGaps: false }))).toEqual([]);
  });

  it.each([
    [{ fillGaps: true, fillerMax: 20 }, 20],
    [{ fillGaps: true, fillerMax: 5 }, 5],
    [{ fillGaps: true, fillerMax: 0 }, 0],
    [{ fillGaps: false, fillerMax: 20 }, 0],
  ])("with %j places %i fillers and tallies them by name", (settings, n) => {
    const plan = planSheetIn(context(E, [item("Acme", "big.png", 3)], meta(), settings));
    const fillers = plan.sheets[0].placed.filter((c) => c.filler);
    expect([plan.fillerCount, fillers.length]).toEqual([n, n]);
    const tally = new Map<string, number>();
    for (const c of fillers) tally.set(c.filler!.file.replace(".png", ""), (tally.get(c.filler!.file.replace(".png", "")) ?? 0) + 1);
    expect(plan.fillerList).toEqual([...tally].map(([name, k]) => `${name} × ${k}`));
    // Mains come first, then the fillers; fillers never lengthen the sheet.
    expect(plan.sheets[0].placed.slice(0, 3).every((c) => c.row)).toBe(true);
    const bottom = Math.max(...plan.sheets[0].placed.map((c) => c.y + c.h));
    expect(plan.sheets[0].H).toBe(bottom + 75);
    expect(plan.notes).toEqual(settings.fillGaps ? ["Shop / gone.png could not be read (gone.png: not a PNG file), so it was not used as a filler."] : []);
  });

  it("hints that band mode can't use other customers' fillers", () => {
    const only = { Acme: { files: { "dot.png": facts(150, 150, 300, { filler: true }) } }, Beta: { files: { "b.png": facts(300, 300, 300) } } };
    const hint = (settings: object) => fillerBandHintIn(context(E, [item("Beta", "b.png")], only, settings));
    expect(hint({ layoutMode: "bands" })).toBe('Fillers from other customers need "Fill gaps anywhere" in this mode');
    expect(hint({ layoutMode: "tight" })).toBe("");
    expect(hint({ layoutMode: "bands", fillGaps: false })).toBe("");
  });
});

describe("notes, film and modes", () => {
  it("notes halo risks once per file name, then the filler warnings", () => {
    const meta = {
      Acme: { files: { "soft.png": facts(300, 300, 300, { halo: true }), "x.png": facts(300, 300, 300) } },
      Beta: { files: { "soft.png": facts(300, 300, 300, { halo: true }), "glow.png": facts(300, 300, 300, { halo: true }) } },
    };
    const plan = planSheetIn(context(E, [item("Acme", "soft.png"), item("Acme", "x.png"), item("Beta", "soft.png"), item("Beta", "glow.png")], meta));
    expect(plan.notes).toEqual(["White-ink halo risk (soft, semi-transparent edges): soft.png, glow.png"]);
  });

  it.each([
    ["1.20", 1.2],
    ["2.5", 2.5],
    ["0.05", 1.2],
    ["60", 1.2],
    ["abc", 1.2],
  ])("film cost %j plans at $%d a foot, and every mode is priced by its paid length", (filmCostPerFt, rate) => {
    const meta = { Acme: { files: { "a.png": facts(1800, 600, 300) } }, Beta: { files: { "b.png": facts(900, 1200, 300) } } };
    const items = [item("Acme", "a.png", 7), item("Beta", "b.png", 5)];
    const plan = planSheetIn(context(E, items, meta, { filmCostPerFt, layoutMode: "rows" }));
    expect(plan.film?.cost).toBeCloseTo((plan.paddedIn! / 12) * rate, 9);
    expect(plan.modes?.map((m) => [m.mode, m.label, m.on])).toEqual([
      ["tight", "Tight Pack", false],
      ["rows", "Rows", true],
      ["bands", "Group by customer", false],
      ["upright", "Upright", false],
    ]);
    for (const m of plan.modes!) {
      const alone = planSheetIn(context(E, items, meta, { filmCostPerFt, layoutMode: m.mode }));
      expect(m.cost).toBeCloseTo((alone.sheets[0].H / 300 / 12) * rate, 9);
    }
    expect(plan.modes![1].cost).toBeCloseTo(plan.film!.cost, 9);
  });

  it.each([true, false])("prices a mode of several sheets by their paid lengths together (padToLength %s)", (padToLength) => {
    const meta = { Acme: { files: { "a.png": facts(1800, 600, 300) } }, Beta: { files: { "b.png": facts(900, 1200, 300) } } };
    const items = [item("Acme", "a.png", 30), item("Beta", "b.png", 20)];
    const settings = { lengthIn: 24, lengths: [24], padToLength, filmCostPerFt: "2.00" };
    const plan = planSheetIn(context(E, items, meta, settings));
    for (const m of plan.modes!) {
      const alone = planSheetIn(context(E, items, meta, { ...settings, layoutMode: m.mode }));
      expect(alone.sheets.length).toBeGreaterThan(1);
      expect(m.cost).toBeCloseTo((alone.sheets.reduce((n, sh) => n + sh.H, 0) / 300 / 12) * 2, 9);
    }
  });

  it("reports a failed arrangement, and prices a mode whose arrangement fails at 0", () => {
    const meta = { Acme: { files: { "a.png": facts(1800, 600, 300, { halo: true }) } } };
    const ctx = context(E, [item("Acme", "a.png", 3)], meta);
    const failIn = (modes: string[]) => ({ ...ctx, E: { ...E, arrange: (...a: Parameters<DureRizeveApi["arrange"]>) => (modes.includes(a[3]) ? null : E.arrange(...a)) } });
    expect(planSheetIn(failIn(["tight"]))).toEqual({
      problems: ["A design is too wide for the sheet."],
      notes: ["White-ink halo risk (soft, semi-transparent edges): a.png"],
      sheets: [],
      dpi: 300,
    });
    const plan = planSheetIn(failIn(["rows"]));
    expect(plan.modes?.map((m) => m.cost > 0)).toEqual([true, false, true, true]);
  });

  it("prices at 0 every mode that would refuse a design, as when its arrangement fails", () => {
    // 6451 px is wider than the usable 6450: it goes on only turned.
    const meta = { Acme: { files: { "w.png": facts(6451, 900, 300) } }, Beta: { files: { "b.png": facts(900, 600, 300) } } };
    const items = [item("Acme", "w.png", 2), item("Beta", "b.png", 3)];
    for (const layoutMode of ["tight", "bands"] as const) {
      const plan = planSheetIn(context(E, items, meta, { layoutMode }));
      expect(plan.modes?.map((m) => [m.mode, m.cost > 0])).toEqual([
        ["tight", true],
        ["rows", false],
        ["bands", true],
        ["upright", false],
      ]);
    }
  });

  it("plans an unknown layout mode as tight", () => {
    const meta = { Acme: { files: { "a.png": facts(1800, 600, 300) } } };
    const plan = planSheetIn(context(E, [item("Acme", "a.png", 3)], meta, { layoutMode: "diagonal" as never }));
    expect(plan.modes?.find((m) => m.on)?.mode).toBe("tight");
  });

  it("moves cuts and bands past the edge margin", () => {
    const meta = { Beta: { files: { "b.png": facts(900, 600, 300) } }, acme: { files: { "a.png": facts(900, 600, 300) } } };
    const plan = planSheetIn(context(E, [item("Beta", "b.png"), item("acme", "a.png")], meta, { layoutMode: "bands" }));
    expect(plan.sheets[0].bands).toEqual([
      { name: "acme", y: 75 },
      { name: "Beta", y: 75 + 600 + 75 },
    ]);
    expect(plan.sheets[0].cuts).toEqual([75 + 600 + 37.5]);
  });
});
