// The four handler tables of the workspace wiring. Handlers of features that
// are not built yet say so in the message line instead of doing nothing.
import type { LayoutMode } from "../settings/defaults";
import { askCancel, askOk, closeModal, confirmOk } from "./dialogs";
import { modeTurns } from "./layouts";
import { toggleChecker, toggleTheme } from "./look";
import { renderCustomers, renderDesigns, renderSheet } from "./panels";
import { S, type View } from "./state";
import { saveSettings, saveSheetSoon } from "./store";
import { fail, toast } from "./toast";
import { customersDir, libraryDir } from "./util";
import { setView } from "./views";
// ---- feature tables (sheet contents, settings dialog) ----
import * as sheetItems from "./sheet-items";
import * as settingsDialog from "./settings-dialog";
// ---- end feature tables ----

export type Handler = (el: HTMLElement, ev: Event) => unknown;

const later =
  (what: string): Handler =>
  () =>
    toast(`${what} isn't available in this build yet.`);

/** The layout mode buttons and the keys 1 to 4. */
export function setLayoutMode(mode: LayoutMode): void {
  const s = S.settings;
  if (!s) return;
  s.layoutMode = mode;
  s.turn = modeTurns(mode);
  saveSettings().catch(fail);
  renderSheet();
  if (S.current) renderDesigns();
}

async function revealLibrary(): Promise<void> {
  const B = globalThis.Backend;
  await B.makeDir(customersDir());
  await B.open(libraryDir());
}

export const CLICK: Record<string, Handler> = {
  view: (el) => setView(el.dataset.view as View),
  closeModal: () => closeModal(),
  askCancel: () => askCancel(),
  confirmOk: () => confirmOk(),
  newCustomer: later("New customer"),
  renameCustomer: later("Renaming a customer"),
  pickCustomer: later("Opening a customer"),
  revealLibrary,
  revealCustomer: later("Opening the customer's folder"),
  revealOrders: later("Opening the Order Sheets folder"),
  addPngs: later("Adding PNG designs"),
  openDesign: later("Opening a design"),
  toggleFiller: later("Gap Filler marks"),
  filterLetter: later("The letter filter"),
  createSheet: later("Creating order sheets"),
  clearAfter: later("Clearing made copies"),
  openSheet: later("Opening order sheets"),
  revealSheet: later("Showing order sheets"),
  renameDesign: later("Renaming a design"),
  deleteDesign: later("Deleting a design"),
  archiveCustomer: later("Archiving a customer"),
  deleteCustomer: later("Deleting a customer"),
  showArchived: later("Archived customers"),
  restoreCustomer: later("Restoring a customer"),
  toggleTheme: () => toggleTheme(),
  toggleChecker: () => toggleChecker(),
  hotSheet: later("Sending to the hot folder"),
  reorderSheet: later("Reordering"),
  toggleFill: later("Gap filling"),
  layoutMode: (el) => setLayoutMode(el.dataset.mode as LayoutMode),
  // ---- feature tables ----
  ...sheetItems.CLICK,
  ...settingsDialog.CLICK,
};

export const CHANGE: Record<string, Handler> = {
  setWidth: later("Print widths"),
  widthPreset: later("Print width presets"),
  fillerShop: later("Shop-wide Gap Fillers"),
  lengthPick: later("Sheet lengths"),
  optTrim: later("Trimming"),
  filmCost: later("Film cost"),
  fillerMax: later("Max fillers"),
  // ---- feature tables ----
  ...sheetItems.CHANGE,
  ...settingsDialog.CHANGE,
};

export const INPUT: Record<string, Handler> = {
  searchCustomers(el) {
    S.filter = (el as HTMLInputElement).value;
    renderCustomers();
  },
  sheetName(el) {
    S.sheet.name = (el as HTMLInputElement).value;
    saveSheetSoon();
  },
};

export const SUBMIT: Record<string, Handler> = {
  askOk: () => askOk(),
  // ---- feature tables ----
  ...settingsDialog.SUBMIT,
};
