// Planning through the remembering engine: a plan made again from equal
// inputs asks the engine for nothing, and any change the arrangement or the
// film figures depend on is planned afresh, equal to a plan on the engine
// itself (a key that missed an input would hand back the old arrangement).
import { beforeAll, describe, expect, it } from "vitest";
import { loadApi } from "./engine-support";
import { context, facts, type Meta } from "./plan-support";
import type { DureRizeveApi } from "../src/engine/api";
import { planSheetIn, type PlanEngine } from "../src/app/plan";
import { rememberingEngine } from "../src/app/plan-cache";
import type { SheetItem } from "../src/app/state";
import type { Settings } from "../src/settings/defaults";

let E: DureRizeveApi;
beforeAll(async () => {
  E = await loadApi();
});

/** The engine with its calls counted by name. */
function counted(): { E: PlanEngine; calls: Record<string, number> } {
  const calls: Record<string, number> = {};
  const count = (name: string) => (calls[name] = (calls[name] ?? 0) + 1);
  return {
    calls,
    E: {
      arrange: (...a) => (count("arrange"), E.arrange(...a)),
      filmStats: (input) => (count("filmStats"), E.filmStats(input)),
      profileProblems: (entries) => (count("profileProblems"), E.profileProblems(entries)),
      fillerBandHint: (...a) => (count("fillerBandHint"), E.fillerBandHint(...a)),
    },
  };
}

const meta = (): Meta => ({
  Acme: { files: { "logo.png": facts(1500, 900, 300), "badge.png": facts(600, 600, 300, { trim: { x: 100, y: 0, w: 400, h: 600 } }) } },
  Shop: { files: { "star.png": facts(300, 300, 300, { filler: true, shopFiller: true }) } },
});
const items = (): SheetItem[] => [
  { customer: "Acme", file: "logo.png", qty: 5 },
  { customer: "Acme", file: "badge.png", qty: 7 },
];
const BASE: Partial<Settings> = { fillGaps: true, layoutMode: "tight" };

describe("the remembering engine", () => {
  // name, change → whether it needs new arrangements (else only new film figures)
  it.each<[string, (its: SheetItem[], m: Meta) => Partial<Settings>, boolean]>([
    ["a copy more", (its) => ((its[0].qty = 6), {}), true],
    ["the items in another order", (its) => (its.reverse(), {}), true],
    ["the gap", () => ({ gapIn: 0.5 }), true],
    ["the film width", () => ({ widthIn: 13 }), true],
    ["the edge", () => ({ edgeIn: 0.5 }), true],
    ["a chosen length", () => ({ lengthIn: 24 }), true],
    ["padding to the chosen length", () => ({ lengthIn: 60, padToLength: true }), true],
    ["the filler cap", () => ({ fillerMax: 2 }), true],
    ["gap filling off", () => ({ fillGaps: false }), true],
    ["trimming off", () => ({ trim: false }), true],
    ["a filler's size", (_its, m) => ((m.Shop.files["star.png"] = facts(450, 450, 300, { filler: true, shopFiller: true })), {}), true],
    // Every draw arranges all four modes, so a switch finds its arrangement made.
    ["the layout mode", () => ({ layoutMode: "rows" }), false],
    ["the film price", () => ({ filmCostPerFt: "2.50" }), false],
  ])("plans afresh after %s, as the engine itself plans", (_name, change, arranges) => {
    const remembering = counted();
    const R = rememberingEngine(remembering.E);
    const its = items();
    const m = meta();
    planSheetIn({ ...context(E, its, m, BASE), E: R });

    const settings = { ...BASE, ...change(its, m) };
    const before = { ...remembering.calls };
    const got = planSheetIn({ ...context(E, its, m, settings), E: R });
    expect(got).toEqual(planSheetIn(context(E, its, m, settings)));
    expect(got.problems).toEqual([]);
    if (arranges) expect(remembering.calls.arrange).toBeGreaterThan(before.arrange);
    else {
      expect(remembering.calls.arrange).toBe(before.arrange);
      expect(remembering.calls.filmStats).toBeGreaterThan(before.filmStats);
    }

    // The same again: nothing asked of the engine.
    const after = { ...remembering.calls };
    expect(planSheetIn({ ...context(E, its, m, settings), E: R })).toEqual(got);
    expect(remembering.calls).toEqual(after);
  });

  it("keeps the arrangements of the last two plans, not more", () => {
    const remembering = counted();
    const R = rememberingEngine(remembering.E);
    const plan = (qty: number) => planSheetIn({ ...context(E, [{ customer: "Acme", file: "logo.png", qty }], meta(), BASE), E: R });
    const arranged = () => remembering.calls.arrange ?? 0;
    plan(1);
    plan(2);
    const two = arranged();
    plan(1);
    expect(arranged()).toBe(two);
    plan(3);
    plan(2);
    expect(arranged()).toBe(two + 8);
  });
});
