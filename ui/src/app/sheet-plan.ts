// The plan of the sheet in the state record, on the page's engine.wasm, with
// the design facts as loaded: what the sheet panel, the previews and sheet
// creation call. The logic itself is in plan.ts and sheet-infos.ts.
import { defaultSettings } from "../settings/defaults";
import { designProblem, dpiOf, printSize } from "./design-checks";
import { ensureInfo, infoOf, loadMeta, markMeta, saveMeta } from "./facts";
import {
  filmRateOf,
  fillerBandHintIn,
  fillerWarningsIn,
  knownFillersIn,
  layoutModeOf,
  planSheetIn,
  type FactsView,
  type KnownFiller,
  type Plan,
  type PlanContext,
  type PlanEngine,
} from "./plan";
import { rememberingEngine } from "./plan-cache";
import { loadFillerLibraryWith, sheetInfosWith } from "./sheet-infos";
import { S } from "./state";
import { customerDir } from "./util";
import type { Mode } from "../engine/types";

export { checked as sheetInfosChecked } from "./sheet-infos";
export { modeTip } from "./layouts";

const FACTS: FactsView = { infoOf, dpiOf, designProblem, printSize };

// The page's engine with its planning answers remembered, made again only
// if the engine itself is replaced.
let remembered: { E: PlanEngine; from: PlanEngine } | null = null;

function planEngine(): PlanEngine {
  const E = globalThis.DureRizeve;
  if (remembered?.from !== E) remembered = { E: rememberingEngine(E), from: E };
  return remembered.E;
}

export function planContext(): PlanContext {
  return { items: S.sheet.items, settings: S.settings ?? defaultSettings(), meta: S.meta, facts: FACTS, E: planEngine() };
}

/** Synchronous: loaded design facts and settings only. */
export const planSheet = (): Plan => planSheetIn(planContext());
export const knownFillers = (): KnownFiller[] => knownFillersIn(planContext());
export const fillerWarnings = (): string[] => fillerWarningsIn(planContext());
export const fillerBandHint = (): string => fillerBandHintIn(planContext());
export const filmRate = (): number => filmRateOf(S.settings ?? defaultSettings());
export const layoutMode = (): Mode => layoutModeOf(S.settings ?? defaultSettings());

/** Brings the facts of every sheet item up to date; reports nothing. */
export function sheetInfos(): Promise<void> {
  return sheetInfosWith(S.sheet.items, {
    loadMeta,
    infoOf,
    ensureInfo,
    markMeta,
    saveMeta,
    listDir: (path) => globalThis.Backend.listDir(path),
    customerDir,
  });
}

/** Loads the facts of every listed customer, so Gap Fillers of all of them are known. */
export const loadFillerLibrary = (): Promise<void> => loadFillerLibraryWith(S.customers, { loadMeta });
