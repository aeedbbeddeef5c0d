// The sheet panel: the right-hand column and the header's size chip, rebuilt
// whole from the sheet, the settings, the design facts and the creation state
// on every change (parts whose markup comes out the same keep their nodes,
// and previews their pixels, see kept-parts.ts). A draw waits for the disk (facts of the sheet's designs,
// the Gap Filler library), so draws can overlap; only the newest one draws.
import { defaultSettings, type Settings } from "../settings/defaults";
import { renderDesigns } from "./designs";
import { infoOf, loadMeta } from "./facts";
import type { Handlers } from "./handlers";
import { pageLook } from "./previews";
import { showSheets } from "./preview-window";
import { putParts, putRows } from "./kept-parts";
import { fillerBandHint, knownFillers, loadFillerLibrary, planSheet, sheetInfos } from "./sheet-plan";
import {
  actionHtml,
  detailsHtml,
  emptyBodyHtml,
  fillRowHtml,
  gangHeadHtml,
  ITEM_LIST_SHELL,
  itemRows,
  lengthLabel,
  PANEL_TEXTS,
  preflightHtml,
  previewsHtml,
  placeItemRow,
  previewWidth,
  problemsHtml,
  resolutionItems,
  statCardsHtml,
} from "./sheet-view";
import { filmCostOf, fillerMaxOf } from "./sheet-options";
import type { Plan } from "./plan";
import { S } from "./state";
import { saveSettings } from "./store";
import { thumbOf } from "./thumbs";
import { fail, toast } from "./toast";
import { keyOf } from "./util";
import { html } from "./html";

const NONE = html``;

export { lengthLabel } from "./sheet-view";

const el = (id: string): HTMLElement | null => document.getElementById(id);
const settings = (): Settings => S.settings ?? defaultSettings();

const DETAILS_KEY = "korvu.statsDetails";

/** Whether "Details" is open: per-window storage, so a reload keeps it and a new start does not. */
export function statsDetailsOpen(): boolean {
  try {
    return sessionStorage.getItem(DETAILS_KEY) === "1";
  } catch {
    return false;
  }
}

export function renderSizeChip(): void {
  const chip = el("sizeChip");
  if (chip) chip.textContent = "Sheet: " + lengthLabel(settings());
}

let drawCounter = 0;

/** The inner width of the panel body, less its side padding. */
function bodyWidth(body: HTMLElement): number {
  const cs = getComputedStyle(body);
  return body.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
}

/** Thumbnails of the sheet's designs not loaded yet, all at once; true when any arrived. */
async function fetchThumbs(): Promise<boolean> {
  const wanted = S.sheet.items.filter((it) => {
    const info = infoOf(it.customer, it.file);
    return info && !info.error && !S.thumbs.has(keyOf(it.customer, it.file));
  });
  const got = await Promise.all(
    wanted.map((it) =>
      thumbOf(it.customer, it.file).then(
        (t) => t.img.width > 0,
        () => false,
      ),
    ),
  );
  return got.some(Boolean);
}

/** Redraws the size chip and the whole panel; may be called any time, without waiting. */
export function renderSheet(): void {
  drawPanel().catch(fail);
}

/** One draw of the panel; resolves when it has drawn, stopped as stale, or fetched its thumbnails. */
export async function drawPanel(): Promise<void> {
  const n = ++drawCounter;
  renderSizeChip();
  try {
    await sheetInfos();
    await loadFillerLibrary();
  } catch {
    // Facts that could not be brought up to date show as the plan's problems.
  }
  if (n !== drawCounter) return;
  paintPanel();

  // Thumbnails of designs of other customers arrive after the first draw:
  // their copies show as blocks until then, and one more draw shows them.
  if ((await fetchThumbs()) && n === drawCounter) renderSheet();
}

/**
 * The panel drawn from what is loaded now: plan, markup and every preview,
 * without waiting for anything. Gives the plan, or null for the empty sheet.
 */
export function paintPanel(): Plan | null {
  const top = el("sheetTop");
  const body = el("sheetBody");
  if (!top || !body) return null;
  const st = settings();
  const items = S.sheet.items;
  const open = statsDetailsOpen();
  const fillersKnown = knownFillers().length;
  const hint = fillerBandHint();
  if (!items.length && !S.building) {
    putParts(top, [gangHeadHtml(st, 0), fillRowHtml(null, st, fillersKnown, hint)]);
    putParts(body, [emptyBodyHtml(st, open)]);
    return null;
  }

  const plan = planSheet();
  const drawn = plan.sheets.length > 0;
  putParts(top, [gangHeadHtml(st, items.length), fillRowHtml(drawn ? plan : null, st, fillersKnown, hint)]);
  // A thumbnail that failed to decode is cached too (width 0): its list
  // image stays empty rather than showing a broken picture.
  const look = {
    infoOf,
    thumbUrl: (c: string, f: string) => {
      const t = S.thumbs.get(keyOf(c, f));
      return t && t.img.width > 0 ? t.url : "";
    },
  };
  const E = globalThis.DureRizeve;
  // Parts that did not change keep their nodes, the previews' tiles among them.
  putParts(body, [
    drawn ? previewsHtml(plan) : NONE,
    ITEM_LIST_SHELL,
    plan.problems.length ? problemsHtml(plan.problems) : NONE,
    drawn ? statCardsHtml(plan, st, (c, sq) => E.savingsCaption(c, sq)) : NONE,
    preflightHtml(plan, resolutionItems(plan, items, infoOf)),
    actionHtml(plan, st, { building: S.building, step: S.step, buildError: S.buildError, name: S.sheet.name }),
    detailsHtml(drawn ? plan : null, st, open),
  ]);
  // The list row by row: an edit remakes the rows it changed, not all of them.
  const list = body.querySelector(".slist");
  if (list) putRows(list, itemRows(items, look), placeItemRow);

  if (S.announceFill) {
    S.announceFill = false;
    const placed = plan.fillerCount ?? 0;
    if (placed > 0) toast(PANEL_TEXTS.announce(placed), false, true);
  }

  if (drawn) {
    const width = previewWidth(bodyWidth(body), plan.sheets.length);
    const pageL = pageLook(infoOf);
    const shows = plan.sheets.flatMap((sheet, i) => {
      const view = body.querySelector<HTMLElement>(`.sheetview[data-sheet="${i}"]`);
      return view ? [{ view, sheet }] : [];
    });
    showSheets(body, shows, width, pageL);
  }
  return plan;
}

/** Saves a changed setting (a failure shows, the value stays for this run) and redraws. */
function settingChanged(alsoDesigns = false): void {
  saveSettings().catch(fail);
  renderSheet();
  if (alsoDesigns && S.current) renderDesigns();
}

async function toggleFill(): Promise<void> {
  const s = S.settings;
  if (!s) return;
  s.fillGaps = !s.fillGaps;
  S.announceFill = s.fillGaps;
  saveSettings().catch(fail);
  if (s.fillGaps) for (const c of S.customers) await loadMeta(c.name).catch(() => undefined);
  await drawPanel();
}

export const sheetPanelHandlers: Handlers = {
  click: {
    toggleFill: () => toggleFill(),
  },
  change: {
    lengthPick(e) {
      const s = S.settings;
      if (!s) return;
      s.lengthIn = Number((e as HTMLSelectElement).value) || 0;
      settingChanged();
    },
    optTrim(e) {
      const s = S.settings;
      if (!s) return;
      s.trim = (e as HTMLInputElement).checked;
      settingChanged(true);
    },
    filmCost(e) {
      const s = S.settings;
      if (!s) return;
      const field = e as HTMLInputElement;
      const r = filmCostOf(field.value);
      if ("error" in r) {
        toast(r.error, true);
        field.value = s.filmCostPerFt;
        return;
      }
      s.filmCostPerFt = r.value;
      settingChanged();
    },
    fillerMax(e) {
      const s = S.settings;
      if (!s) return;
      const field = e as HTMLInputElement;
      const r = fillerMaxOf(field.value);
      if ("error" in r) {
        toast(r.error, true);
        field.value = String(s.fillerMax ?? 20);
        return;
      }
      s.fillerMax = r.value;
      settingChanged();
    },
  },
};
