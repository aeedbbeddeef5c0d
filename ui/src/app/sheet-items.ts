// The sheet being built: its items and their quantities. At most one item
// per customer and file; adding a design that is already there adds copies.
// Every change saves the sheet 400 ms later and redraws the sheet panel and
// the customer list, whose rows count each customer's copies on the sheet.
import type { Handlers } from "./handlers";
import { renderCustomers } from "./customers";
import { confirmBox } from "./dialogs";
import { renderDesignCard, renderDesigns } from "./designs";
import { renderSheet } from "./panels";
import { emptySheet, S, type SheetItem } from "./state";
import { saveSheetSoon } from "./store";
import { html } from "./html";
import { plural } from "./util";

/** Redraws the card of a design of the open customer after its copies on the sheet changed. */
const designChanged = (customer: string, file: string): void => {
  if (customer === S.current) renderDesignCard(file);
};

/** Copies to add for a requested quantity: a whole number of at least 1; 1 for 0 or no number. */
export function copiesOf(qty: unknown): number {
  const n = Math.floor(Number(qty));
  return Number.isFinite(n) && n !== 0 ? Math.max(1, n) : 1;
}

/** A typed quantity as a whole number, or null when it is not one of at least 1. */
export function typedQty(text: string): number | null {
  const n = parseInt(text, 10);
  return n >= 1 ? n : null;
}

/** Adds copies of a design: its item grows, or a new one joins at the end. */
export function addItem(items: SheetItem[], customer: string, file: string, qty: unknown): void {
  const n = copiesOf(qty);
  const item = items.find((it) => it.customer === customer && it.file === file);
  if (item) item.qty += n;
  else items.push({ customer, file, qty: n });
}

function changed(customer?: string, file?: string): void {
  saveSheetSoon();
  renderSheet();
  renderCustomers();
  if (customer !== undefined && file !== undefined && customer === S.current) designChanged(customer, file);
}

/** Adds copies of a design of the open customer. */
export function addToSheet(file: string, qty: unknown): void {
  const customer = S.current;
  if (customer === null) return;
  addItem(S.sheet.items, customer, file, qty);
  saveSheetSoon();
  renderSheet();
  renderCustomers();
  designChanged(customer, file);
}

export function removeItem(index: number): void {
  // splice reads a missing index (NaN) as 0: without this a row that lost
  // its index would take the first item off.
  if (!Number.isInteger(index) || index < 0 || index >= S.sheet.items.length) return;
  const [gone] = S.sheet.items.splice(index, 1);
  changed(gone.customer, gone.file);
}

/** A quantity field of the sheet list changed; a value under 1 puts the old one back. */
export function changeQty(index: number, field: HTMLInputElement): void {
  const item = S.sheet.items[index];
  if (!item) return;
  const n = typedQty(field.value);
  if (n === null) {
    field.value = String(item.qty);
    return;
  }
  item.qty = n;
  changed(item.customer, item.file);
}

export async function clearSheet(): Promise<void> {
  const n = S.sheet.items.length;
  if (!n) return;
  const yes = await confirmBox(
    "Clear the sheet?",
    html`Takes all ${plural(n, "design")} off the sheet. The designs stay in their customer folders.`,
    "Clear",
  );
  if (!yes) return;
  S.sheet = emptySheet();
  S.buildError = "";
  saveSheetSoon();
  renderSheet();
  renderCustomers();
  if (S.current) renderDesigns();
}

/** The item index a row's control carries in `data-i`; NaN when there is none. */
export const itemIndexOf = (el: HTMLElement): number => {
  const at = el.dataset.i;
  return at === undefined || at.trim() === "" ? NaN : Number(at);
};

export const sheetItemHandlers: Handlers = {
  click: {
  // The card's add row holds the quantity field beside the button.
  addToSheet(el) {
    const file = el.dataset.file;
    if (!file) return;
    const field = el.closest(".dadd")?.querySelector<HTMLInputElement>("input.qty");
    addToSheet(file, field ? parseInt(field.value, 10) : 1);
  },
  removeItem: (el) => removeItem(itemIndexOf(el)),
  clearSheet: () => clearSheet(),
  },
  change: {
    itemQty: (el) => changeQty(itemIndexOf(el), el as HTMLInputElement),
  },
};
