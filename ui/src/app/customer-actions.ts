// Everything done to a customer as a whole: make a new one, rename it (with
// the order sheet records that name it), archive it out of sight, bring it
// back, delete it for good, and open its folder or the library's.
import { customerListHandlers, loadCustomers, renderCustomers, sortCustomers } from "./customers";
import { pickCustomer, renderDesigns, renderDesignsHead, withPassStopped } from "./designs";
import { ask, closeModal, confirmBox, modal } from "./dialogs";
import { dropThumbs } from "./thumbs";
import type { Handlers } from "./handlers";
import { html, raw } from "./html";
import { compareCustomers, freeFolderName, isCustomerFolder, unnumbered } from "./names";
import { renderSheet } from "./panels";
import { renameCustomerFix, rewriteRecords } from "./records";
import { S } from "./state";
import { saveSheetSoon } from "./store";
import { toast } from "./toast";
import { baseName, cleanName, customerDir, customersDir, errText, join, libraryDir, plural } from "./util";

const B = () => globalThis.Backend;
export const archiveDir = (): string => join(customersDir(), ".archived");

/** Removes every trace of a customer that has left "Customers" from memory and from the sheet. */
export function forgetCustomer(name: string): void {
  delete S.meta[name];
  delete S.metaDirty[name];
  dropThumbs(name);
  const kept = S.sheet.items.filter((it) => it.customer !== name);
  if (kept.length !== S.sheet.items.length) {
    S.sheet.items = kept;
    saveSheetSoon();
  }
  S.customers = S.customers.filter((c) => c.name !== name);
  if (S.current === name) {
    S.current = null;
    S.designs = [];
  }
}

function redrawAfterLeaving(): void {
  renderCustomers();
  renderDesignsHead();
  renderDesigns();
  renderSheet();
}

export async function newCustomer(): Promise<void> {
  const typed = await ask("New customer", "Customer name", "", "Create folder", "Makes a folder for their designs in the library.");
  if (typed === null) return;
  const name = cleanName(typed);
  if (!name) return toast("Type a name first.", true);
  const same = S.customers.find((c) => c.name.toLowerCase() === name.toLowerCase());
  if (same) {
    toast(`${name} is already there.`);
    return pickCustomer(same.name);
  }
  await B().makeDir(customerDir(name));
  S.customers.push({ name, count: 0 });
  sortCustomers();
  S.filter = "";
  S.letter = "";
  const search = document.getElementById("customerSearch") as HTMLInputElement | null;
  if (search) search.value = "";
  await pickCustomer(name);
}

export async function renameCustomer(): Promise<void> {
  const old = S.current;
  if (old === null) return;
  const typed = await ask("Rename customer", "New name", old, "Rename");
  if (typed === null) return;
  const name = cleanName(typed);
  if (!name || name === old) return;
  // A change of letter case only is a rename of this same customer.
  if (S.customers.some((c) => c.name !== old && c.name.toLowerCase() === name.toLowerCase())) {
    return toast(`${name} is already a customer.`, true);
  }
  await withPassStopped(old, () => B().rename(customerDir(old), customerDir(name)));

  if (S.meta[old]) S.meta[name] = S.meta[old];
  delete S.meta[old];
  if (S.metaDirty[old]) S.metaDirty[name] = S.metaDirty[old];
  delete S.metaDirty[old];

  let recordsFailed = "";
  await rewriteRecords(renameCustomerFix(old, name)).catch((e) => {
    recordsFailed = `Renamed, but some order sheet records still say ${old}: ${errText(e)}`;
    console.error(e);
  });
  dropThumbs(old);
  for (const it of S.sheet.items) if (it.customer === old) it.customer = name;
  saveSheetSoon();

  S.current = name;
  await loadCustomers();
  await pickCustomer(name);
  renderSheet();
  // The records' failure stays on screen: "Renamed, but…" already says the rename happened.
  if (recordsFailed) toast(recordsFailed, true);
  else toast(`Renamed to ${name}.`);
}

export async function archiveCustomer(): Promise<void> {
  const c = S.current;
  if (c === null) return;
  const onSheet = S.sheet.items.some((it) => it.customer === c);
  const ok = await confirmBox(
    `Archive ${c}?`,
    html`The customer is hidden from the list. Their folder (designs included) moves to <b>Customers/.archived</b> and can be brought back any time from <b>Archived customers…</b> at the bottom of the list.${onSheet && raw("<br><br>Their designs are taken off the sheet you are building.")}`,
    "Archive",
  );
  if (!ok) return;
  await B().makeDir(archiveDir());
  const target = await freeFolderName(c, (n) => B().exists(join(archiveDir(), n)));
  await withPassStopped(c, () => B().rename(customerDir(c), join(archiveDir(), target)));
  forgetCustomer(c);
  redrawAfterLeaving();
  toast(`${c} archived.`);
}

export async function deleteCustomer(): Promise<void> {
  const c = S.current;
  if (c === null) return;
  const typed = await ask(
    `Delete ${c} for good?`,
    "Type the customer name to confirm",
    "",
    "Delete forever",
    `Deletes the folder and all ${plural(S.designs.length, "design")} in it from disk. This cannot be undone — use Archive to just hide them. Saved gang sheets are not changed.`,
  );
  if (typed === null) return;
  if (typed.trim().toLowerCase() !== c.toLowerCase()) return toast("The name did not match — nothing was deleted.", true);
  await withPassStopped(c, () => B().remove(customerDir(c), libraryDir()));
  forgetCustomer(c);
  redrawAfterLeaving();
  toast(`${c} deleted.`);
}

export async function showArchived(): Promise<void> {
  const names = (await B().listDir(archiveDir()).catch(() => []))
    .filter(isCustomerFolder)
    .map((e) => e.name)
    .sort(compareCustomers);
  const rows = names.length
    ? names.map(
        (n) => html`<div class="arow"><b>${n}</b><button type="button" class="btn sm" data-act="restoreCustomer" data-name="${n}">Restore</button></div>`,
      )
    : html`<p class="hint">No archived customers.</p>`;
  modal(html`<h2 class="modal-title">Archived customers</h2>
<div class="alist">${rows}</div>
<div class="modal-foot"><button type="button" class="btn ghost" data-act="closeModal">Close</button></div>`);
}

export async function restoreCustomer(given: string): Promise<void> {
  const folder = baseName(given);
  const target = await freeFolderName(unnumbered(folder), (n) => B().exists(customerDir(n)));
  await B().rename(join(archiveDir(), folder), customerDir(target));
  closeModal();
  await loadCustomers();
  await pickCustomer(target);
  toast(`Restored ${target}.`);
}

async function revealLibrary(): Promise<void> {
  await B().makeDir(customersDir());
  await B().open(libraryDir());
}

async function revealCustomer(): Promise<void> {
  if (S.current !== null) await B().open(customerDir(S.current));
}

export const customerHandlers: Handlers = {
  ...customerListHandlers,
  click: {
    ...customerListHandlers.click,
    newCustomer: () => newCustomer(),
    renameCustomer: () => renameCustomer(),
    archiveCustomer: () => archiveCustomer(),
    deleteCustomer: () => deleteCustomer(),
    showArchived: () => showArchived(),
    restoreCustomer: (e) => restoreCustomer(e.dataset.name ?? ""),
    revealLibrary: () => revealLibrary(),
    revealCustomer: () => revealCustomer(),
  },
};
