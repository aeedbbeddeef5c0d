// The Order sheets view: every saved order sheet, newest first, read anew
// from its record on each visit, with its actions (open, show, send to the
// RIP again) and the reorder that loads a record back onto the sheet.
import { renderCustomers } from "./customers";
import { renderDesigns } from "./designs";
import { closeModal, confirmBox } from "./dialogs";
import type { Handlers } from "./handlers";
import { html, setHtml, type Markup } from "./html";
import { openAll, sendToHotFolder, sheetPath } from "./order-files";
import { loadRecord, newestFirst, readRecord, type OrderRecord } from "./order-records";
import { renderSheet } from "./panels";
import { S, type SheetItem } from "./state";
import { saveSheetSoon } from "./store";
import { fail, toast } from "./toast";
import { baseName, inch, ordersDir, plural } from "./util";
import { setView } from "./views";

const B = () => globalThis.Backend;

export const NO_SHEETS_YET = "No gang sheets yet. Sheets you create are saved here, in the library's Order Sheets folder.";

/** The moment in the system's own date and time format. */
function whenText(created: string): string {
  const t = Date.parse(created);
  return Number.isFinite(t) ? new Date(t).toLocaleString() : "Date unknown";
}

/** "<when> · <n transfers>[ · <m fillers>] · [<k> sheets · ]<width> × <length> in". */
export function summaryLine(r: OrderRecord): string {
  const n = r.sheets.reduce((a, s) => a + s.transfers, 0);
  const m = r.sheets.reduce((a, s) => a + s.fillerCount, 0);
  const len = r.sheets.reduce((a, s) => a + s.lengthIn, 0);
  const k = r.sheets.length;
  return (
    `${whenText(r.created)} · ${plural(n, "transfer")}` +
    (m ? ` · ${plural(m, "filler")}` : "") +
    ` · ${k > 1 ? `${k} sheets · ` : ""}${inch(r.sheets[0]?.widthIn ?? 0)} × ${inch(len)} in`
  );
}

/** The customers of the record's items, each once, in item order. */
export const customersLine = (r: OrderRecord): string => [...new Set(r.items.map((i) => i.customer).filter(Boolean))].join(", ");

/** A listed record: its name as shown and the file it was read from. */
interface Listed {
  record: OrderRecord;
  file: string;
}

function rowHtml({ record: r, file }: Listed): Markup {
  const k = r.sheets.length;
  const at = html`data-name="${r.name}" data-file="${file}"`;
  const several = k > 1;
  const links = several
    ? html`<div class="hsheets">${r.sheets.map(
        (_, i) =>
          html`<span class="hsheet">Sheet ${i + 1} of ${k}: <button type="button" class="link" data-act="openSheet" ${at} data-sheet="${i}">Open</button> · <button type="button" class="link" data-act="revealSheet" ${at} data-sheet="${i}">Show</button></span>`,
      )}</div>`
    : false;
  return html`<div class="hrow" data-name="${r.name}">
  <div class="hinfo">
    <div class="hname">${r.name}</div>
    <div class="hsub">${summaryLine(r)}</div>
    <div class="hcust">${customersLine(r)}</div>
    ${links}
  </div>
  <div class="hbtns">
    <button type="button" class="btn ghost sm" data-act="openSheet" ${at}>${several ? "Open all" : "Open"}</button>
    <button type="button" class="btn ghost sm" data-act="revealSheet" ${at}>Show in folder</button>
    ${S.settings?.hotFolder ? html`<button type="button" class="btn ghost sm" data-act="hotSheet" ${at}>Send to RIP</button>` : false}
    <button type="button" class="btn main sm" data-act="reorderSheet" ${at}>Load onto the sheet</button>
  </div>
</div>`;
}

/** Rebuilds the list from the records on disk; unusable records are left out silently. */
export async function renderHistory(): Promise<void> {
  const list = document.getElementById("historyList");
  setHtml(list, html`<div class="loading">Loading…</div>`);
  let found;
  try {
    found = await B().listDir(ordersDir());
  } catch (e) {
    fail(e);
    return;
  }
  const records: Listed[] = [];
  for (const e of found) {
    if (e.is_dir || e.name.startsWith(".") || !/\.json$/i.test(e.name)) continue;
    // Read by the name as listed: on a case-sensitive disk "Order.JSON" is not "Order.json".
    const name = e.name.slice(0, -5);
    const r = await readRecord(e.name, name).catch(() => null);
    if (r && r.sheets.length) records.push({ record: { ...r, name }, file: e.name });
  }
  records.sort((a, b) => newestFirst(a.record, b.record));
  setHtml(list, records.length ? html`${records.map(rowHtml)}` : html`<div class="empty">${NO_SHEETS_YET}</div>`);
}

/**
 * Whether a record's customer names a folder inside Customers. Records come
 * from a folder anyone on the shared drive can edit, and the sheet panel
 * lists each item's customer folder, inspects its designs and writes their
 * facts and thumbnails there, so a name that climbs out ("..", "../x") must
 * never reach the sheet; nor may an empty name (a null item tidied to
 * defaults), which would name the Customers folder itself. A file name needs no such check: it is only ever
 * matched against the folder's listing.
 */
const insideCustomers = (customer: string): boolean => customer !== "" && customer !== "." && customer !== ".." && !/[/\\]/.test(customer);

/**
 * The record's items as sheet items, one for one and in its order, less
 * those whose customer is a path rather than a folder name. A record edited
 * by hand may name one design twice; both items load, and planning copes
 * with a design key met twice.
 */
export function itemsOf(r: OrderRecord): SheetItem[] {
  return r.items.filter((i) => insideCustomers(i.customer)).map((i) => ({ customer: i.customer, file: i.file, qty: i.qty }));
}

/** Which record an action is for: its name, and the file it was listed from when known. */
interface Target {
  name: string;
  file?: string;
}
const targetOf = (el: HTMLElement): Target => ({ name: baseName(el.dataset.name ?? ""), file: el.dataset.file });
const load = (t: Target): Promise<OrderRecord> => (t.file ? readRecord(t.file, t.name) : loadRecord(t.name));

/** Loads a record's designs and quantities onto the sheet being built, replacing it after asking. */
export async function reorderSheet(given: string, file?: string): Promise<void> {
  const name = baseName(given);
  const r = await load({ name, file });
  const n = S.sheet.items.length;
  if (n) {
    const ok = await confirmBox(
      "Replace the sheet?",
      html`The sheet you are building has ${plural(n, "design")}. Loading <b>${name}</b> replaces them.`,
      "Replace",
    );
    if (!ok) return;
  }
  closeModal();
  S.sheet = { items: itemsOf(r), name: "" };
  saveSheetSoon();
  setView("designs");
  renderSheet();
  renderCustomers();
  if (S.current !== null) renderDesigns();
  toast(`Loaded ${name} — change quantities, then create it again.`);
}

/**
 * The sheet of a record a control names in `data-sheet`, or null for the
 * whole record. A junk index stays a number that names no sheet, so it can
 * never widen into opening every sheet.
 */
export function sheetIndexOf(el: HTMLElement): number | null {
  const at = el.dataset.sheet;
  return at === undefined ? null : Number(at.trim() === "" ? NaN : at);
}

async function openSheet(t: Target, index: number | null): Promise<void> {
  const r = await load(t);
  if (index === null) return openAll(r);
  const s = r.sheets[index];
  if (s) await B().open(sheetPath(s.file));
}

async function revealSheet(t: Target, index: number | null): Promise<void> {
  const r = await load(t);
  const s = r.sheets[index ?? 0] ?? r.sheets[0];
  await B().reveal(sheetPath(s?.file ?? ""));
}

async function hotSheet(t: Target): Promise<void> {
  const r = await load(t);
  await sendToHotFolder(r);
  toast(`Sent ${r.name || t.name} to the RIP hot folder.`, false, true);
}

async function revealOrders(): Promise<void> {
  await B().makeDir(ordersDir());
  await B().open(ordersDir());
}

/** Also the actions of the result dialog's buttons, which carry the record's name alone. */
export const historyHandlers: Handlers = {
  click: {
    openSheet: (el) => openSheet(targetOf(el), sheetIndexOf(el)),
    revealSheet: (el) => revealSheet(targetOf(el), sheetIndexOf(el)),
    hotSheet: (el) => hotSheet(targetOf(el)),
    revealOrders: () => revealOrders(),
    reorderSheet: (el) => reorderSheet(targetOf(el).name, targetOf(el).file),
  },
};
