// The customers column: the list with its counts, colours and marks, the
// letter strip and the search. This module owns S.customers, S.filter and
// S.letter; what is done to a customer as a whole is customer-actions.ts.
import { pickCustomer } from "./designs";
import type { Handlers } from "./handlers";
import { html, raw, setHtml } from "./html";
import { customerColor, customerLetter, customerMark } from "./marks";
import { compareCustomers, isCustomerFolder, isPng } from "./names";
import { S } from "./state";
import { customerDir, customersDir, plural } from "./util";

const el = (id: string): HTMLElement | null => document.getElementById(id);
const LETTERS = [..."ABCDEFGHIJKLMNOPQRSTUVWXYZ"];

/** The total quantity of the customer's items on the sheet being built. */
export function onSheetForCustomer(name: string): number {
  return S.sheet.items.reduce((n, it) => (it.customer === name ? n + it.qty : n), 0);
}

export function sortCustomers(): void {
  S.customers.sort((a, b) => compareCustomers(a.name, b.name));
}

/**
 * Lists the customer folders and draws them at once, then counts each one's
 * designs one folder after the other (slow on a shared drive) and draws the
 * list again with the counts.
 */
export async function loadCustomers(): Promise<void> {
  const B = globalThis.Backend;
  await B.makeDir(customersDir());
  const list = (await B.listDir(customersDir())).filter(isCustomerFolder).map((e) => ({ name: e.name, count: null as number | null }));
  list.sort((a, b) => compareCustomers(a.name, b.name));
  S.customers = list;
  renderCustomers();
  for (const c of list) {
    const entries = await B.listDir(customerDir(c.name)).catch(() => []);
    c.count = entries.filter(isPng).length;
  }
  if (S.customers === list) renderCustomers();
}

export function renderLetterStrip(): void {
  const used = new Set(S.customers.map((c) => customerLetter(c.name)));
  setHtml(
    el("letterStrip"),
    html`<button type="button" class="az all${S.letter ? "" : " on"}" data-act="filterLetter" data-letter="">All</button>${LETTERS.map((l) => {
      const dim = !used.has(l);
      return html`<button type="button" class="az${S.letter === l ? " on" : ""}${dim ? " dim" : ""}" data-act="filterLetter" data-letter="${l}"${raw(dim ? " disabled" : "")}>${l}</button>`;
    })}`,
  );
  const count = el("customerCount");
  if (count) count.textContent = S.customers.length ? String(S.customers.length) : "";
}

function rowHtml(c: { name: string; count: number | null }) {
  const k = onSheetForCustomer(c.name);
  const sub = c.count === null ? "" : plural(c.count, "design") + (k > 0 ? ` · ${k} on sheet` : "");
  return html`<button type="button" class="cust${c.name === S.current ? " on" : ""}" data-act="pickCustomer" data-name="${c.name}" title="${c.name}">
  <span class="folder" style="background:${customerColor(c.name)}">${customerMark(c.name)}</span>
  <span class="cname">${c.name}${sub && html`<small>${sub}</small>`}</span>
  <span class="n">${c.count ?? ""}</span>
</button>`;
}

export function renderCustomers(): void {
  renderLetterStrip();
  const q = S.filter.toLowerCase();
  const shown = S.customers.filter((c) => (!S.letter || customerLetter(c.name) === S.letter) && c.name.toLowerCase().includes(q));
  let body;
  if (shown.length) body = shown.map(rowHtml);
  else if (!S.customers.length) body = html`<div class="empty">No customers yet.<br>Click <b>+ New</b> to make the first folder.</div>`;
  else if (S.letter) body = html`<div class="empty">No customer starts with ${S.letter}.</div>`;
  else body = html`<div class="empty">No customer matches.</div>`;
  setHtml(el("customerList"), html`${body}`);
}

export const customerListHandlers: Handlers = {
  click: {
    pickCustomer: (e) => pickCustomer(e.dataset.name ?? ""),
    filterLetter(e) {
      const letter = e.dataset.letter ?? "";
      S.letter = letter === "" || letter === S.letter ? "" : letter;
      renderCustomers();
    },
  },
  input: {
    searchCustomers(e) {
      S.filter = (e as HTMLInputElement).value;
      renderCustomers();
    },
  },
};
