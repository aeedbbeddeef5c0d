// Sheet creation: the sheet being built becomes an order sheet. The bridge
// builds it (reading the design and filler files itself) into hidden
// temporaries in Order Sheets; the record is then written new-only to claim a
// free name, and each temporary is committed to its sheet file name
// new-only. Afterwards the sheets may go to the RIP's hot folder or to the
// system's image app, and the result dialog reports what was made.
import type { Backend, SheetFillerFile } from "../backend/types";
import type { BuildOptions, Mode } from "../engine/types";
import { defaultSettings, type Settings } from "../settings/defaults";
import { dpiOf } from "./design-checks";
import type { DesignFacts } from "./facts";
import { infoOf } from "./facts";
import type { Handlers } from "./handlers";
import { renderCustomers } from "./customers";
import { renderDesigns } from "./designs";
import { closeModal } from "./dialogs";
import { FILLER_MAX_DEFAULT, type KnownFiller } from "./plan";
import { renderSheet } from "./panels";
import { showResult } from "./result-dialog";
import { openAll, sendToHotFolder } from "./order-files";
import { claimName, sheetFileNames, stamp } from "./sheet-names";
import { knownFillers, layoutMode, loadFillerLibrary, planSheet } from "./sheet-plan";
import { makeRecord, recordText, type OrderRecord } from "./sheet-record";
import { S, type SheetItem } from "./state";
import { saveSheetNow } from "./store";
import { toast } from "./toast";
import { cleanName, customerDir, errText, join, keyOf, ordersDir } from "./util";

export type Then = "save" | "print" | "hot";

/** A successful creation: the record as written and the warnings to show. */
export interface SheetResult {
  record: OrderRecord;
  warnings: string[];
}

export const CREATE_TEXTS = {
  reading: "Reading the print files…",
  saving: "Saving…",
  savingFile: (file: string) => `Saving ${file}…`,
  sent: "Sent to the RIP hot folder.",
  notSent: (error: string) => `Could not send to the hot folder: ${error}`,
  opened: (n: number) =>
    `${n > 1 ? `All ${n} sheets opened` : "Opened"} in your image app — print from there (⌘P / Ctrl+P) at 100% size.`,
} as const;

/** What one creation reads: the items taken at its start and everything else it needs. */
export interface CreateJob {
  backend: Backend;
  items: readonly SheetItem[];
  /**
   * The sheet's name as typed; cleaned, or "GS-<stamp>" when nothing usable
   * is left. A function is read when saving starts, so a name typed while
   * the sheet was being built is the one used.
   */
  name: string | (() => string);
  settings: Settings;
  mode: Mode;
  ordersDir: string;
  customerDir(customer: string): string;
  /** The DPI set in the app for a design, if any. */
  dpiSet(customer: string, file: string): number | undefined;
  /** The Gap Fillers to offer the build (none unless gap filling is on). */
  fillers: readonly KnownFiller[];
  onStep(text: string): void;
  now(): Date;
}

/** The engine's options from the settings. */
export function buildOptions(st: Settings, mode: Mode): Omit<BuildOptions, "onStep" | "fillers" | "dropBytes"> {
  const fillerMax = Number(st.fillerMax);
  return {
    widthIn: st.widthIn,
    edgeIn: st.edgeIn,
    gapIn: st.gapIn,
    trim: !!st.trim,
    minDpi: st.minDpi,
    padToLength: !!st.padToLength,
    layout: mode,
    fillGaps: !!st.fillGaps,
    fillerMax: st.fillerMax === undefined || st.fillerMax === null || !Number.isFinite(fillerMax) ? FILLER_MAX_DEFAULT : fillerMax,
    drawCuts: !!st.drawCuts,
    drawLabels: !!st.drawLabels,
    maxLengthIn: st.lengthIn ? st.lengthIn : null,
    stripDust: st.stripDust !== false,
  };
}

const fillerFile = (f: KnownFiller, dir: (customer: string) => string, dpi: (info: DesignFacts) => number | null): SheetFillerFile => {
  const d = dpi(f.info);
  return {
    id: keyOf(f.customer, f.file),
    name: f.file,
    ...(d ? { dpi: d } : {}),
    customer: f.customer,
    shop: !!f.info.shopFiller,
    path: join(dir(f.customer), f.file),
  };
};

/**
 * Builds, names and saves one order sheet. Rejects with the failure's text;
 * the sheets' temporaries never outlive it, and a sheet file name only ever
 * holds a whole sheet (commits are new-only renames). The record, once
 * written, stays, as do sheets already committed.
 */
export async function makeOrderSheet(job: CreateJob): Promise<SheetResult> {
  const B = job.backend;
  const designs = job.items.map((it) => {
    const key = keyOf(it.customer, it.file);
    const dpi = job.dpiSet(it.customer, it.file);
    return { itemNumber: key, name: key, qty: it.qty, ...(dpi ? { dpi } : {}), path: join(job.customerDir(it.customer), it.file) };
  });
  const fillers = job.settings.fillGaps ? job.fillers.map((f) => fillerFile(f, job.customerDir, dpiOf)) : [];
  const built = await B.buildSheet(
    { folder: job.ordersDir, designs, fillers, options: buildOptions(job.settings, job.mode) },
    job.onStep,
  );
  const waiting = new Set(built.sheets.map((s) => s.temp));
  try {
    job.onStep(CREATE_TEXTS.saving);
    await B.makeDir(job.ordersDir);
    const taken = new Set((await B.listDir(job.ordersDir)).map((e) => e.name.toLowerCase()));
    const created = job.now();
    const typed = typeof job.name === "function" ? job.name() : job.name;
    const base = cleanName(typed) || `GS-${stamp(created)}`;
    const record = makeRecord(built, job.settings, job.mode, job.items, created);
    const n = record.sheets.length;
    await claimName(base, n, taken, async (candidate) => {
      record.name = candidate;
      sheetFileNames(candidate, n).forEach((file, k) => (record.sheets[k].file = file));
      await B.writeText(join(job.ordersDir, `${candidate}.json`), recordText(record), true);
    });
    for (const [k, entry] of record.sheets.entries()) {
      job.onStep(CREATE_TEXTS.savingFile(entry.file));
      const temp = built.sheets[k].temp;
      waiting.delete(temp);
      await B.commitSheet(temp, join(job.ordersDir, entry.file));
    }
    return { record, warnings: built.warnings };
  } finally {
    if (waiting.size) await B.discardSheets([...waiting]);
  }
}

/** The step reporter: the busy line changes in place, without a redraw. */
function reportStep(text: string): void {
  S.step = text;
  const line = document.querySelector("#sheetBody .busy, #sheetTop .busy");
  if (line) line.textContent = `⏳ ${text}`;
}

/** Whether the sheet can be made now: items, and a plan with sheets and no problems. */
function planReady(): boolean {
  const plan = planSheet();
  if (plan.problems.length) toast(plan.problems[0], true);
  return plan.problems.length === 0 && plan.sheets.length > 0;
}

/** Runs a creation with the follow-up `then`; nothing while one runs or when the sheet is empty. */
export async function createSheet(then: Then): Promise<void> {
  if (S.building || S.sheet.items.length === 0 || !planReady()) return;
  const items = S.sheet.items.map((it) => ({ customer: it.customer, file: it.file, qty: it.qty }));
  const settings = S.settings ?? defaultSettings();
  S.building = true;
  S.buildError = "";
  S.step = CREATE_TEXTS.reading;
  renderSheet();
  let made: SheetResult;
  try {
    let fillers: KnownFiller[] = [];
    if (settings.fillGaps) {
      await loadFillerLibrary();
      fillers = knownFillers();
    }
    made = await makeOrderSheet({
      backend: globalThis.Backend,
      items,
      name: () => S.sheet.name,
      settings,
      mode: layoutMode(),
      ordersDir: ordersDir(),
      customerDir,
      dpiSet: (customer, file) => {
        const set = infoOf(customer, file)?.dpiSet;
        return typeof set === "number" && set > 0 ? set : undefined;
      },
      fillers,
      onStep: reportStep,
      now: () => new Date(),
    });
  } catch (e) {
    S.building = false;
    S.buildError = errText(e);
    renderSheet();
    return;
  }
  S.result = made;
  let line = "";
  if (then === "hot") {
    try {
      await sendToHotFolder(made.record);
      line = CREATE_TEXTS.sent;
    } catch (e) {
      line = CREATE_TEXTS.notSent(errText(e));
    }
  } else if (then === "print") {
    try {
      await openAll(made.record);
      line = CREATE_TEXTS.opened(made.record.sheets.length);
    } catch (e) {
      toast(errText(e), true);
    }
  }
  S.building = false;
  renderSheet();
  showResult(made, line);
}

/**
 * Takes the made copies off: each item of the record loses the quantity
 * made, and goes at 0 or below. Copies added while the sheet was being made
 * stay. Answers whether the sheet became empty.
 */
export function takeOff(items: SheetItem[], made: readonly SheetItem[]): boolean {
  for (const m of made) {
    const at = items.findIndex((it) => it.customer === m.customer && it.file === m.file);
    if (at < 0) continue;
    items[at].qty -= Number(m.qty) || 0;
    if (items[at].qty <= 0) items.splice(at, 1);
  }
  return items.length === 0;
}

const isResult = (r: unknown): r is SheetResult =>
  typeof r === "object" && r !== null && Array.isArray((r as SheetResult).record?.items);

/** The result dialog's main button. */
export async function clearAfter(): Promise<void> {
  const r = S.result;
  closeModal();
  if (!isResult(r)) return;
  if (takeOff(S.sheet.items, r.record.items)) S.sheet.name = "";
  await saveSheetNow();
  renderSheet();
  renderCustomers();
  if (S.current) renderDesigns();
}

const THEN: readonly Then[] = ["save", "print", "hot"];

export const createHandlers: Handlers = {
  click: {
    createSheet: (el) => {
      const then = el.dataset.then as Then;
      return createSheet(THEN.includes(then) ? then : "save");
    },
    clearAfter: () => clearAfter(),
  },
};
