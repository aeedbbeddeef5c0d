// The plan of the sheet being built: the same arrangement the sheet build
// makes, worked out from the saved design facts alone (never from images),
// so it can be redone on every change. It says whether the sheet can be
// made (problems), what to warn about (notes), where every copy and Gap
// Filler lands, and what the film costs in each layout mode.
//
// The core takes everything it reads as one context record, so it runs the
// same under a test as on the page; `planSheet()` and its siblings in
// sheet-plan.ts build that record from the state and the engine.
import type { ArrangedSheet, FillerSize, FilmInput, FilmStats, LayoutPiece, Mode, ProfileSummary, Rect } from "../engine/types";
import type { DesignFacts } from "./facts";
import type { Settings } from "../settings/defaults";
import { LAYOUTS, modeTurns } from "./layouts";
import type { SheetItem } from "./state";
import { inch, keyOf } from "./util";

/** The sheet grid: every sheet is written at 300 DPI. */
export const SHEET_DPI = 300;
/** Gap Filler copies per sheet when the setting is absent. */
export const FILLER_MAX_DEFAULT = 20;
const RATE_DEFAULT = 1.2;

/** The plan's problems and notes, as the sheet panel shows them. */
export const PLAN_TEXTS = {
  notFound: "Not found — was it moved or renamed?",
  tooWide: "A design is too wide for the sheet.",
  problem: (key: string, problem: string) => `${key}: ${problem}`,
  doesNotFit: (key: string, wIn: number, hIn: number) => `${key} (${inch(wIn)} × ${inch(hIn)} in) does not fit the sheet`,
  halo: (files: string[]) => `White-ink halo risk (soft, semi-transparent edges): ${files.join(", ")}`,
  fillerUnread: (key: string, error: string) => `${key} could not be read (${error}), so it was not used as a filler.`,
  fillerTally: (name: string, copies: number) => `${name} × ${copies}`,
  tooManyCopies: (copies: number) =>
    `A plan of ${copies} copies is more than the ${PLAN_MAX_COPIES} that can be laid out while you work.`,
} as const;

/**
 * The most copies the page's engine arranges (it refuses more, in the same
 * words). The plan refuses them before making a piece per copy: a quantity
 * in the millions would otherwise hold the window while the pieces are made
 * and handed over, four times a draw.
 */
export const PLAN_MAX_COPIES = 2000;

/** The design facts functions the plan reads through. */
export interface FactsView {
  infoOf(customer: string, file: string): DesignFacts | null | undefined;
  dpiOf(facts: DesignFacts): number | null | undefined;
  designProblem(facts: DesignFacts | null | undefined): string;
  printSize(facts: DesignFacts): { w: number; h: number } | null | undefined;
}

/** The engine calls the plan makes; all are synchronous on engine.wasm. */
export interface PlanEngine {
  arrange(
    pieces: LayoutPiece[],
    width: number,
    gap: number,
    mode: Mode,
    limit: number,
    fillers: FillerSize[],
    fillerTurn: boolean,
    fillerMax?: number,
  ): ArrangedSheet[] | null;
  filmStats(input: FilmInput): FilmStats;
  profileProblems(entries: { name: string; profile?: ProfileSummary | null }[]): string[];
  fillerBandHint(mode: string, fillGaps: boolean, fillers: { customer?: string; shop?: boolean }[], customers: string[]): string;
}

export interface PlanContext {
  items: readonly SheetItem[];
  settings: Settings;
  /** Loaded design facts per customer, in the order they were loaded. */
  meta: Readonly<Record<string, { files: Record<string, DesignFacts> }>>;
  facts: FactsView;
  E: PlanEngine;
}

export interface KnownFiller {
  customer: string;
  file: string;
  wIn: number;
  hIn: number;
  info: DesignFacts;
}

export interface PlanRow {
  item: SheetItem;
  info: DesignFacts;
  /** The part of the image that prints, in the design's own pixels. */
  box: Rect;
  /** Printed size, upright, in sheet pixels. */
  pw: number;
  ph: number;
}

interface Spot {
  x: number;
  y: number;
  w: number;
  h: number;
  turned: boolean;
}
export type PlannedCopy = (Spot & { row: PlanRow; filler?: undefined }) | (Spot & { filler: KnownFiller; row?: undefined });

export interface PlannedSheet {
  W: number;
  H: number;
  placed: PlannedCopy[];
  cuts: number[];
  bands: { name: string; y: number }[];
}

export interface ModeCost {
  mode: Mode;
  label: string;
  cost: number;
  on: boolean;
}

export interface Plan {
  problems: string[];
  sheets: PlannedSheet[];
  notes?: string[];
  dpi?: number;
  count?: number;
  fillerCount?: number;
  fillerList?: string[];
  packedIn?: number;
  paddedIn?: number;
  mainSq?: number;
  fillSq?: number;
  film?: FilmStats;
  modes?: ModeCost[];
}

/** Inches to sheet pixels, rounded as the engine rounds (half up). */
export const px = (inches: number): number => Math.round(inches * SHEET_DPI);

/** Dollars per foot of film; an unusable setting plans at 1.20. */
export function filmRateOf(settings: Settings): number {
  const n = parseFloat(String(settings.filmCostPerFt));
  return n >= 0.1 && n <= 50 ? n : RATE_DEFAULT;
}

/** The layout mode in force; anything unknown plans as tight. */
export function layoutModeOf(settings: Settings): Mode {
  const m = settings.layoutMode;
  return m === "upright" || m === "rows" || m === "bands" || m === "tight" ? m : "tight";
}

const isFacts = (v: unknown): v is DesignFacts => typeof v === "object" && v !== null && !Array.isArray(v);

/** Every usable Gap Filler of every customer whose facts are loaded. */
export function knownFillersIn(ctx: PlanContext): KnownFiller[] {
  const out: KnownFiller[] = [];
  for (const [customer, m] of Object.entries(ctx.meta)) {
    for (const [file, info] of Object.entries(m?.files ?? {})) {
      if (!isFacts(info) || !info.filler || ctx.facts.designProblem(info)) continue;
      const size = ctx.facts.printSize(info);
      if (!size || !(size.w > 0) || !(size.h > 0)) continue;
      out.push({ customer, file, wIn: size.w, hIn: size.h, info });
    }
  }
  return out;
}

/** Marked Gap Fillers that could not be read, while gap filling is on. */
export function fillerWarningsIn(ctx: PlanContext): string[] {
  if (!ctx.settings.fillGaps) return [];
  const out: string[] = [];
  for (const [customer, m] of Object.entries(ctx.meta)) {
    for (const [file, info] of Object.entries(m?.files ?? {})) {
      if (isFacts(info) && info.filler && info.error) {
        out.push(PLAN_TEXTS.fillerUnread(keyOf(customer, file), info.error));
      }
    }
  }
  return out;
}

/** The hint under the fill row: fillers that the band mode cannot use. */
export function fillerBandHintIn(ctx: PlanContext): string {
  const customers = [...new Set(ctx.items.map((it) => it.customer))];
  const fillers = knownFillersIn(ctx).map((f) => ({ customer: f.customer, shop: !!f.info.shopFiller }));
  return ctx.E.fillerBandHint(layoutModeOf(ctx.settings), !!ctx.settings.fillGaps, fillers, customers);
}

function planRow(item: SheetItem, info: DesignFacts, ctx: PlanContext): PlanRow {
  const t = info.trim;
  const box = ctx.settings.trim && t ? { x: t.x, y: t.y, w: t.w, h: t.h } : { x: 0, y: 0, w: info.w ?? 0, h: info.h ?? 0 };
  // designProblem has refused every design without a DPI.
  const dpi = Number(ctx.facts.dpiOf(info));
  // Division first, then the product: the engine's own order, so the
  // rounding lands on the same pixel.
  const pw = Math.max(1, Math.round((box.w / dpi) * SHEET_DPI));
  const ph = Math.max(1, Math.round((box.h / dpi) * SHEET_DPI));
  return { item, info, box, pw, ph };
}

interface Geometry {
  W: number;
  edge: number;
  gap: number;
  usable: number;
  maxLen: number;
  padTo: number;
}

function geometryOf(s: Settings): Geometry {
  const W = px(s.widthIn);
  const edge = px(s.edgeIn);
  const chosen = s.lengthIn > 0;
  return {
    W,
    edge,
    gap: px(s.gapIn),
    usable: W - 2 * edge,
    maxLen: chosen ? px(s.lengthIn) - 2 * edge : 0,
    padTo: chosen && s.padToLength ? px(s.lengthIn) : 0,
  };
}

/** Content length and paid length of one arranged sheet, in pixels. */
function lengthsOf(a: ArrangedSheet, g: Geometry): { content: number; H: number } {
  const content = g.edge + a.height + g.edge;
  return { content, H: Math.max(content, g.padTo) };
}

function fits(row: PlanRow, g: Geometry, turns: boolean): boolean {
  const upright = row.pw <= g.usable && (g.maxLen === 0 || row.ph <= g.maxLen);
  const turned = turns && row.ph <= g.usable && (g.maxLen === 0 || row.pw <= g.maxLen);
  return upright || turned;
}

/** The plan for the given context; synchronous, reads nothing from disk. */
export function planSheetIn(ctx: PlanContext): Plan {
  const { settings: s, facts, E } = ctx;
  const problems: string[] = [];

  // 1. Usable designs.
  const rowsOf: { item: SheetItem; info: DesignFacts }[] = [];
  for (const item of ctx.items) {
    const info = facts.infoOf(item.customer, item.file);
    const problem = info ? facts.designProblem(info) : PLAN_TEXTS.notFound;
    if (problem || !info) problems.push(PLAN_TEXTS.problem(keyOf(item.customer, item.file), problem));
    else rowsOf.push({ item, info });
  }
  if (!rowsOf.length) return { problems, sheets: [] };

  // 2. Sizes on the 300 DPI grid.
  const rows = rowsOf.map(({ item, info }) => planRow(item, info, ctx));

  // 3. Colour profiles, once per design.
  const seen = new Set<string>();
  const profiles: { name: string; profile?: ProfileSummary }[] = [];
  for (const r of rows) {
    const key = keyOf(r.item.customer, r.item.file);
    if (seen.has(key)) continue;
    seen.add(key);
    profiles.push({ name: key, profile: r.info.profile });
  }
  problems.push(...E.profileProblems(profiles));
  if (problems.length) return { problems, sheets: [], dpi: SHEET_DPI };

  // 4. Notes.
  const notes: string[] = [];
  const halo = [...new Set(rows.filter((r) => r.info.halo).map((r) => r.item.file))];
  if (halo.length) notes.push(PLAN_TEXTS.halo(halo));
  notes.push(...fillerWarningsIn(ctx));

  // 5. Film geometry.
  const g = geometryOf(s);
  const mode = layoutModeOf(s);
  const turns = modeTurns(mode);

  // 6. Every design must fit the film in a way the mode allows.
  for (const r of rows) {
    if (!fits(r, g, turns)) {
      problems.push(PLAN_TEXTS.doesNotFit(keyOf(r.item.customer, r.item.file), r.pw / SHEET_DPI, r.ph / SHEET_DPI));
    }
  }
  const copies = rows.reduce((n, r) => n + r.item.qty, 0);
  if (copies > PLAN_MAX_COPIES) problems.push(PLAN_TEXTS.tooManyCopies(copies));
  if (problems.length) return { problems, notes, sheets: [], dpi: SHEET_DPI };

  // 7. Pieces, copies of one item side by side, and the Gap Fillers.
  const pieces: LayoutPiece[] = [];
  const pieceRow: PlanRow[] = [];
  for (const r of rows) {
    for (let k = 0; k < r.item.qty; k++) {
      pieces.push({ w: r.pw, h: r.ph, customer: r.item.customer });
      pieceRow.push(r);
    }
  }
  const known = s.fillGaps ? knownFillersIn(ctx) : [];
  const byId = new Map(known.map((f) => [keyOf(f.customer, f.file), f]));
  const fillers: FillerSize[] = known.map((f) => ({
    id: keyOf(f.customer, f.file),
    w: Math.max(1, px(f.wIn)),
    h: Math.max(1, px(f.hIn)),
    customer: f.customer,
    shop: !!f.info.shopFiller,
  }));
  const cap = typeof s.fillerMax === "number" ? s.fillerMax : FILLER_MAX_DEFAULT;
  const arrangeIn = (m: Mode) => E.arrange(pieces, g.usable, g.gap, m, g.maxLen, fillers, true, cap);

  // 8. Arrange.
  const arranged = arrangeIn(mode);
  if (!arranged) return { problems: [...problems, PLAN_TEXTS.tooWide], notes, sheets: [], dpi: SHEET_DPI };

  // 9. Planned sheets.
  const rate = filmRateOf(s);
  const tally = new Map<string, number>();
  let fillerCount = 0;
  let packedIn = 0;
  let paddedIn = 0;
  let mainSq = 0;
  let fillSq = 0;
  let saved = 0;
  const sheets: PlannedSheet[] = arranged.map((a) => {
    const placed: PlannedCopy[] = [];
    let mainPx = 0;
    let fillPx = 0;
    for (const p of a.placed) {
      placed.push({ row: pieceRow[p.i], x: g.edge + p.x, y: g.edge + p.y, w: p.w, h: p.h, turned: p.turned });
      mainPx += p.w * p.h;
    }
    for (const f of a.fillers) {
      const filler = byId.get(f.id) as KnownFiller;
      placed.push({ filler, x: g.edge + f.x, y: g.edge + f.y, w: f.w, h: f.h, turned: f.turned });
      fillPx += f.w * f.h;
      const name = filler.file.replace(/\.png$/i, "");
      tally.set(name, (tally.get(name) ?? 0) + 1);
      fillerCount++;
    }
    const { content, H } = lengthsOf(a, g);
    const film = {
      widthIn: s.widthIn,
      packedIn: content / SHEET_DPI,
      paddedIn: H / SHEET_DPI,
      mainSqIn: mainPx / SHEET_DPI ** 2,
      fillerSqIn: fillPx / SHEET_DPI ** 2,
      rate,
    };
    saved += E.filmStats(film).saved;
    packedIn += film.packedIn;
    paddedIn += film.paddedIn;
    mainSq += film.mainSqIn;
    fillSq += film.fillerSqIn;
    return {
      W: g.W,
      H,
      placed,
      cuts: a.cuts.map((c) => c + g.edge),
      bands: a.bands.map((b) => ({ name: b.name, y: b.y + g.edge })),
    };
  });

  // 10. Totals; the savings are the sheets' own, summed.
  const film = { ...E.filmStats({ widthIn: s.widthIn, packedIn, paddedIn, mainSqIn: mainSq, fillerSqIn: fillSq, rate }), saved };

  // 11. What the same sheet would cost in each mode: only the paid length counts.
  // Rows never fails to arrange (a design too wide for it gets a row of its
  // own), so a mode that would refuse a design is priced like a failed one.
  // A mode's sheets are priced together, one engine call a mode rather than
  // one a sheet: the cost is the paid length's alone, so it adds up.
  const modes = LAYOUTS.map((l) => {
    const a = l.mode === mode ? arranged : rows.every((r) => fits(r, g, modeTurns(l.mode))) ? arrangeIn(l.mode) : null;
    let content = 0;
    let paid = 0;
    for (const sheet of a ?? []) {
      const lengths = lengthsOf(sheet, g);
      content += lengths.content;
      paid += lengths.H;
    }
    const cost = a?.length
      ? E.filmStats({ widthIn: s.widthIn, packedIn: content / SHEET_DPI, paddedIn: paid / SHEET_DPI, mainSqIn: 1, fillerSqIn: 0, rate }).cost
      : 0;
    return { mode: l.mode, label: l.label, cost, on: l.mode === mode };
  });

  return {
    problems,
    notes,
    sheets,
    dpi: SHEET_DPI,
    count: pieces.length,
    fillerCount,
    fillerList: [...tally].map(([name, n]) => PLAN_TEXTS.fillerTally(name, n)),
    packedIn,
    paddedIn,
    mainSq,
    fillSq,
    film,
    modes,
  };
}
