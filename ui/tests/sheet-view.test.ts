// What the sheet panel shows for a plan made on engine.wasm: captions and
// preview widths, the length choice, the used-film bar, statistics,
// preflight, action cards, Details with the cost of each mode, and the
// reading of the sheet options.
import { beforeAll, describe, expect, it } from "vitest";
import { loadApi } from "./engine-support";
import { context, facts } from "./plan-support";
import type { DureRizeveApi } from "../src/engine/api";
import type { DesignFacts } from "../src/app/facts";
import type { Markup } from "../src/app/html";
import { planSheetIn, type Plan, type PlannedSheet } from "../src/app/plan";
import { filmCostOf, fillerMaxOf } from "../src/app/sheet-options";
import {
  actionHtml,
  costBars,
  detailsHtml,
  fillRowHtml,
  itemListHtml,
  lengthChoices,
  lengthLabel,
  lengthSelectHtml,
  preflightHtml,
  previewCaption,
  previewWidth,
  resolutionItems,
  statCardsHtml,
} from "../src/app/sheet-view";
import type { SheetItem } from "../src/app/state";
import { defaultSettings, type Settings } from "../src/settings/defaults";

let E: DureRizeveApi;
beforeAll(async () => {
  E = await loadApi();
});

/** The text a reader sees in markup: tags gone, entities read. */
const text = (m: Markup): string =>
  m.text
    .replace(/<[^>]*>/g, " ")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, "&")
    .replace(/\s+/g, " ")
    .trim();
const settings = (more: Partial<Settings> = {}): Settings => ({ ...defaultSettings(), ...more });
const item = (customer: string, file: string, qty = 1): SheetItem => ({ customer, file, qty });
const sheetOf = (H: number): PlannedSheet => ({ W: 6600, H, placed: [], cuts: [], bands: [] });

describe("preview captions and widths", () => {
  it.each([
    // sheets' lengths (px), the plan's packed length (in) → captions
    [[3000], 10, [""]],
    [[3000], 10.04, [""]],
    [[3000], 10.06, ["10 in"]],
    [[18000], 10, ["60 in"]], // padded to a fixed length
    [[36000, 4515], 135.05, ["Sheet 1 of 2 · 120 in", "Sheet 2 of 2 · 15.05 in"]],
  ])("sheets %j packed %f in read %j", (lengths, packedIn, captions) => {
    const plan: Plan = { problems: [], sheets: lengths.map(sheetOf), packedIn };
    expect(plan.sheets.map((s, n) => previewCaption(s, n, plan))).toEqual(captions);
  });

  it.each([
    // inner width, sheets → width of each
    [380, 1, 380],
    [80, 1, 120],
    [380, 0, 380],
    [380, 2, 184],
    [380, 5, 184], // two across, wrapping
    [300, 2, 144],
    [137, 2, 137], // one across: 150 px previews do not fit twice
    [100, 3, 120],
    [800, 3, 258],
  ])("%i px for %i sheets gives %i px each", (inner, count, width) => {
    expect(previewWidth(inner, count)).toBe(width);
  });
});

describe("the length choice and the size", () => {
  it.each([
    [{ lengths: [120, 60], lengthIn: 0 }, [0, 60, 120]],
    [{ lengths: [120, 60], lengthIn: 60 }, [0, 60, 120]],
    // A chosen length no longer in the list is still offered, last.
    [{ lengths: [120, 60], lengthIn: 90 }, [0, 60, 120, 90]],
    [{ lengths: [], lengthIn: 36 }, [0, 36]],
  ])("%j offers %j", (more, values) => {
    expect(lengthChoices(settings(more))).toEqual(values);
  });

  it("reads each option with full or up to, and selects the chosen one", () => {
    const full = lengthSelectHtml(settings({ lengths: [120, 60], lengthIn: 90 })).text;
    expect(full.match(/<option[^>]*>[^<]*/g)).toEqual([
      '<option value="0">As long as it needs',
      '<option value="60">60 in full',
      '<option value="120">120 in full',
      '<option value="90" selected>90 in full',
    ]);
    expect(full).toContain('aria-label="Sheet length"');
    expect(text(lengthSelectHtml(settings({ lengths: [60.5], padToLength: false })))).toBe("As long as it needs 60.5 in up to");
  });

  it.each([
    [{}, "22 in wide · as long as it needs"],
    [{ widthIn: 22.5, lengthIn: 120 }, "22.5 in wide · 120 in long"],
  ])("the size of %j reads %s", (more, label) => {
    expect(lengthLabel(settings(more))).toBe(label);
  });
});

describe("what the panel shows for a plan", () => {
  // Two 5 × 5 in designs at 300 DPI (one a halo risk, one at 200 DPI) and a
  // 1 in Gap Filler of the shop.
  const meta = (): Record<string, { files: Record<string, DesignFacts> }> => ({
    Acme: { files: { "logo.png": facts(1500, 1500, 300, { halo: true }), "soft.png": facts(1000, 1000, 200) } },
    Shop: { files: { "star.png": facts(300, 300, 300, { filler: true, shopFiller: true }) } },
  });
  const items = [item("Acme", "logo.png", 3), item("Acme", "soft.png", 2)];
  const planWith = (more: Partial<Settings> = {}) => {
    const m = meta();
    const ctx = context(E, items, m, more);
    return { plan: planSheetIn(ctx), st: ctx.settings, infoOf: (c: string, f: string) => m[c]?.files[f] };
  };

  it("fills the used-film bar and its caption from the plan, and empties it without one", () => {
    const { plan, st } = planWith();
    const row = fillRowHtml(plan, st, 1, "");
    const use = (plan.film?.util ?? 0) * 100;
    expect(text(row)).toBe(`★ Fill empty space ${use.toFixed(1)}% sheet used · Film cost $${plan.film?.cost.toFixed(2)}`);
    expect(row.text).toContain(`width:${use.toFixed(1)}%`);
    expect(row.text).toContain('aria-pressed="true"');
    const none = fillRowHtml(null, settings({ fillGaps: true }), 0, "Band hint <x>");
    expect(text(none)).toBe("★ Fill empty space Add designs to see film used Mark designs as Gap Fillers to use this Band hint <x>");
    expect(none.text).toContain('title="Add designs to see film used"');
    expect(text(fillRowHtml(null, settings({ fillGaps: false }), 0, ""))).toBe("★ Fill empty space Add designs to see film used");
  });

  it("shows the statistics, with the savings caption only when Gap Fillers were placed", () => {
    const { plan, st } = planWith({ filmCostPerFt: "2.50" });
    const f = plan.film!;
    expect(plan.fillerCount).toBeGreaterThan(0);
    const cards = text(statCardsHtml(plan, st, (n, sq) => E.savingsCaption(n, sq)));
    expect(cards).toBe(
      `Sheet used ${(f.util * 100).toFixed(1)}% of 22 in · ${plan.packedIn!.toFixed(1)} in ` +
        `Film cost $${f.cost.toFixed(2)} $2.50 / ft ` +
        `Film saved this sheet ${f.saved > 0 ? "+" : ""}$${f.saved.toFixed(2)} ${E.savingsCaption(plan.fillerCount!, plan.fillSq)}`,
    );
    const off = planWith({ fillGaps: false });
    expect(text(statCardsHtml(off.plan, off.st, () => "unused"))).toMatch(/Film saved this sheet \$0\.00 no fillers placed$/);
  });

  it("flags resolution and notes in the preflight list, sheet items first, then placed fillers", () => {
    const { plan, infoOf } = planWith();
    const res = resolutionItems(plan, items, infoOf);
    expect(res.map((r) => [r.name, r.kind])).toEqual([
      ["logo", "ok"],
      ["soft", "soft"],
      ["star", "ok"],
    ]);
    expect(text(preflightHtml(plan, res))).toBe(
      "Preflight ! soft — ⚠ 200 DPI — may print soft ! White-ink halo risk (soft, semi-transparent edges): logo.png",
    );
    const clean: Plan = { ...plan, notes: [] };
    expect(text(preflightHtml(clean, res.filter((r) => r.kind === "ok")))).toBe("Preflight ✓ Resolution checked at print size");
    expect(preflightHtml({ problems: ["x"], sheets: [] }, []).text).toBe("");
  });

  it("lists the costs of the four modes with bars of at least 4 %, the current one marked", () => {
    const { plan, st } = planWith({ layoutMode: "rows" });
    const d = detailsHtml(plan, st, true);
    expect(d.text).toMatch(/^<details class="more" open>/);
    const rows = [...d.text.matchAll(/<div class="mcost( on)?"><span>([^<]*)<\/span><span class="mbar"><i style="width:(\d+)%"><\/i><\/span><span class="mval">\$([\d.]+)<\/span>/g)];
    expect(rows.map((r) => [r[2], !!r[1]])).toEqual([
      ["Tight Pack", false],
      ["Rows", true],
      ["Group by customer", false],
      ["Upright", false],
    ]);
    expect(rows.map((r) => Number(r[4]))).toEqual(plan.modes!.map((m) => Number(m.cost.toFixed(2))));
    expect(text(d)).toMatch(/^Details vs [\d.]+% without Gap Fillers Film cost by mode .* Fillers placed: star × \d+ 5 transfers · \d+ fillers Film cost per foot/);
    expect(text(detailsHtml(planWith({ fillGaps: false }).plan, settings({ fillGaps: false }), false))).toMatch(/^Details Turn on Fill empty space to use Gap Fillers .* 5 transfers Film cost per foot \$ Max fillers per sheet Trim empty edges$/);
    expect(detailsHtml(null, st, false).text).not.toContain("Film cost by mode");
  });

  it.each([
    [[10, 5, 0.1, 0], [100, 50, 4, 4]],
    [[0, 0, 0, 0], [0, 0, 0, 0]],
    [[3, 3, 3, 3], [100, 100, 100, 100]],
  ])("cost bars of %j are %j", (costs, bars) => {
    // A mode with no arrangement costs 0 and still gets the minimum bar, as
    // the bars are measured against the dearest mode.
    expect(costBars(costs)).toEqual(bars);
  });

  it("shows the padded length in Details when a fixed length pads the sheet", () => {
    const { plan, st } = planWith({ lengthIn: 60, padToLength: true });
    expect(text(detailsHtml(plan, st, false))).toContain("60.0 in sheet");
  });

  it("enables the create buttons only for a plan with sheets and no problems, and shows the busy line while creating", () => {
    const { plan, st } = planWith();
    const a = { building: false, step: "", buildError: "", name: 'Rush <order> "7"' };
    const ok = actionHtml(plan, st, a).text;
    expect(ok.match(/disabled/g)).toBeNull();
    expect(ok).toContain('value="Rush &lt;order&gt; &quot;7&quot;"');
    expect(text(actionHtml(plan, st, a))).toBe(
      "Save the sheet Download PNG Saves the PNG to Order Sheets. The file uses a 300 DPI grid. Designs are not sharpened. Create & print " +
        "Print shops Set RIP hot folder Choose the folder your RIP watches. Korvu copies the saved sheet there.",
    );
    const blocked = actionHtml({ problems: ["Acme / x.png: Not found — was it moved or renamed?"], sheets: [] }, { ...st, hotFolder: "/srv/rip" }, { ...a, buildError: "Disk full" }).text;
    expect(blocked.match(/ disabled/g)).toHaveLength(3);
    expect(text(actionHtml(plan, { ...st, hotFolder: "/srv/rip" }, a))).toContain("Send to RIP hot folder /srv/rip");
    expect(blocked).toMatch(/^<div class="problems">Disk full<\/div>/);
    expect(text(actionHtml(plan, st, { ...a, building: true }))).toBe("⏳ Working…");
    expect(text(actionHtml(plan, st, { ...a, building: true, step: "Packing 5 copies" }))).toBe("⏳ Packing 5 copies");
  });

  it("lists each item with its star, halo dot and print size, and names of users escaped", () => {
    const m = meta();
    m["A&B <Co>"] = { files: { "x.png": facts(600, 300, 300, { filler: true }) } };
    const list = itemListHtml([item("Acme", "logo.png", 3), item("A&B <Co>", "x.png", 1), item("Gone", "lost.png", 2)], {
      infoOf: (c, f) => m[c]?.files[f],
      thumbUrl: (c) => (c === "Acme" ? "blob:1" : ""),
    });
    expect([...list.text.matchAll(/<div class="sitem">/g)]).toHaveLength(3);
    expect(text(list)).toBe("logo Acme · 5 × 5 in × x ★ A&B <Co> · 2 × 1 in × lost Gone ×");
    expect(list.text).toContain('title="Soft edges: white-ink halo risk"');
    expect(list.text).toContain('<img src="blob:1"');
    expect(list.text).toContain('value="2" data-change="itemQty" data-i="2"');
  });
});

describe("the sheet options", () => {
  it.each([
    ["0.1", { value: "0.10" }],
    [" 2.345 ", { value: "2.35" }],
    ["50", { value: "50.00" }],
    ["abc", { error: "Film cost has to be between $0.10 and $50 a foot." }],
    ["", { error: "Film cost has to be between $0.10 and $50 a foot." }],
    ["0.05", { error: "Film cost has to be between $0.10 and $50 a foot." }],
    ["60", { error: "Film cost has to be between $0.10 and $50 a foot." }],
    ["-1", { error: "Film cost can't be negative." }],
  ])("a film cost of %j gives %j", (typed, result) => {
    expect(filmCostOf(typed)).toEqual(result);
  });

  it.each([
    ["0", { value: 0 }],
    ["25", { value: 25 }],
    ["900", { value: 500 }],
    ["-2", { error: "Max fillers can't be negative." }],
    ["", { error: "Max fillers can't be negative." }],
  ])("a max filler count of %j gives %j", (typed, result) => {
    expect(fillerMaxOf(typed)).toEqual(result);
  });
});
