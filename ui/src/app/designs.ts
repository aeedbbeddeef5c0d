// The design library of the open customer: opening a customer (guarded by
// the pick counter), the head, the grid and single cards, and the actions on
// one design (print width, Gap Filler marks, rename, delete, open). This
// module owns S.current and S.designs while a customer is open.
import { designCardHtml, customKey, customWidth } from "./cards";
import { renderCustomers } from "./customers";
import { ask, confirmBox } from "./dialogs";
import { artWidthPx } from "./design-checks";
import { ensureInfos, infoOf, loadMeta, markMeta, readMetaFile, saveMeta } from "./facts";
import { dropThumb, thumbAddress, thumbOf, thumbsServed } from "./thumbs";
import type { Handlers } from "./handlers";
import { html, raw, setHtml } from "./html";
import { importPngs } from "./imports";
import { customerColor } from "./marks";
import { compareDesigns, isPng, stemOf } from "./names";
import { renderSheet } from "./panels";
import { renameDesignFix, rewriteRecords } from "./records";
import { S, type DesignEntry } from "./state";
import { saveSettings, saveSheetSoon } from "./store";
import { fail, toast } from "./toast";
import { cleanName, customerDir, errText, join, keyOf, libraryDir } from "./util";
import { widthDpi } from "./widths";

const B = () => globalThis.Backend;
const el = (id: string): HTMLElement | null => document.getElementById(id);

// Increased by every opening of a customer; an older pass that finds it
// changed stops at its next step, so a customer that was left is never drawn
// over the one opened after it.
let pickToken = 0;
let factsPass: Promise<void> = Promise.resolve();
/** The facts pass of the latest opening (for tests and the benchmark). */
export const factsSettled = (): Promise<void> => factsPass;

/**
 * Stops the open customer's facts pass and waits for the designs it has in
 * hand. Run before the customer's folder moves or goes: a pass still running
 * would write facts and thumbnails to the old path and so make the folder again.
 */
export async function stopFactsPass(): Promise<void> {
  pickToken++;
  await factsPass;
}

/**
 * Runs a step that moves or deletes files of the open customer once its
 * facts pass has stopped. When the disk refuses, the customer is opened again
 * so that the designs the pass left unread are read after all.
 */
export async function withPassStopped<T>(c: string, step: () => Promise<T>): Promise<T> {
  await stopFactsPass();
  try {
    return await step();
  } catch (e) {
    if (S.current === c) pickCustomer(c).catch(fail);
    throw e;
  }
}

async function listDesigns(name: string): Promise<DesignEntry[]> {
  const entries = await B().listDir(customerDir(name));
  return entries
    .filter(isPng)
    .map((e) => ({ file: e.name, size: e.size, modified: e.modified }))
    .sort((a, b) => compareDesigns(a.file, b.file));
}

/**
 * Opens a customer: lists its designs and draws the grid, then brings the
 * designs' facts up to date (several in flight), re-drawing each card whose
 * facts were rewritten. Resolves once the grid is drawn; the facts pass goes
 * on behind it and reports its own failures.
 */
export async function pickCustomer(name: string): Promise<void> {
  S.current = name;
  const token = ++pickToken;
  const stale = () => token !== pickToken;
  renderCustomers();
  renderDesignsHead();
  setHtml(el("designGrid"), html`<div class="empty">Loading…</div>`);
  // The first opening also has the host serve the library's thumbnails, so
  // the cards can name their pictures by address.
  const [designs] = await Promise.all([listDesigns(name), thumbsServed()]);
  if (stale()) return;
  S.designs = designs;
  const entry = S.customers.find((c) => c.name === name);
  if (entry) entry.count = designs.length;
  renderCustomers();
  await loadMeta(name);
  if (stale()) return;
  renderDesigns();
  factsPass = (async () => {
    const pass = await ensureInfos(name, designs, {
      onFacts: (e, _facts, replaced) => replaced && renderDesignCard(e.file),
      stillCurrent: () => !stale(),
    });
    if (pass.saveError !== undefined) fail(pass.saveError);
    if (pass.changed && !pass.stopped) renderSheet();
  })().catch(fail);
}

export function renderDesignsHead(): void {
  const c = S.current;
  setHtml(
    el("designsHead"),
    c === null
      ? html`<div class="lib-title"><h2>Design Library</h2></div>`
      : html`<div class="lib-title"><h2>Design Library</h2><span class="cdot" style="background:${customerColor(c)}"></span><span class="lib-who" title="${c}">${c}</span></div>
<div class="lib-actions">
<button type="button" class="btn main sm" data-act="addPngs">+ Add PNG designs</button>
<button type="button" class="btn ghost sm" data-act="renameCustomer">Rename</button>
<button type="button" class="btn ghost sm" data-act="revealCustomer">Open folder</button>
<button type="button" class="btn ghost sm" data-act="archiveCustomer" title="Hide this customer; the folder moves to Customers/.archived and can be restored">Archive</button>
<button type="button" class="btn ghost sm danger" data-act="deleteCustomer">Delete</button>
</div>`,
  );
}

const cards = (): HTMLElement[] => [...(el("designGrid")?.querySelectorAll<HTMLElement>(":scope > .dcard") ?? [])];
// Cards by file name, rebuilt when the grid is drawn: thumbnails arriving for
// hundreds of cards must not each search the grid.
let cardIndex = new Map<string, HTMLElement>();
function cardOf(file: string): HTMLElement | undefined {
  const card = cardIndex.get(file);
  if (card?.isConnected) return card;
  const found = cards().find((c) => c.dataset.file === file);
  if (found) cardIndex.set(file, found);
  return found;
}
const typedQty = (card: Element): string | null => card.querySelector<HTMLInputElement>(".qty")?.value ?? null;
function putQty(card: Element, qty: string | null | undefined): void {
  const field = card.querySelector<HTMLInputElement>(".qty");
  if (field && qty != null && qty !== "1") field.value = qty;
}

export function renderDesigns(): void {
  const grid = el("designGrid");
  if (!grid) return;
  if (S.current === null) {
    setHtml(grid, html`<div class="empty">Pick a customer on the left, or make a new one.</div>`);
    return;
  }
  // Quantities typed into cards survive the re-draw.
  const typed = new Map<string, string>();
  for (const card of cards()) {
    const q = typedQty(card);
    if (q !== null && q !== "1") typed.set(card.dataset.file ?? "", q);
  }
  setHtml(
    grid,
    S.designs.length
      ? html`${S.designs.map((e, i) => designCardHtml(e, i >= FULL_FIRST && !typed.has(e.file)))}`
      : html`<div class="empty">No designs yet.<br>Click <b>+ Add PNG designs</b>, or drop PNG files here.</div>`,
  );
  cardIndex = new Map(cards().map((c) => [c.dataset.file ?? "", c]));
  for (const card of cardIndex.values()) putQty(card, typed.get(card.dataset.file ?? ""));
  for (const e of S.designs) loadCardThumb(e.file);
  watchBriefCards(grid);
}

// Cards drawn in full at once, more than a screenful in any window: the rest
// start brief and are drawn in full as they come near the view.
const FULL_FIRST = 60;
let nearView: IntersectionObserver | null = null;

function watchBriefCards(grid: HTMLElement): void {
  nearView?.disconnect();
  nearView = null;
  const brief = grid.querySelectorAll<HTMLElement>(":scope > .dcard.brief");
  if (!brief.length) return;
  nearView = new IntersectionObserver(
    (seen) => {
      for (const s of seen) {
        if (!s.isIntersecting) continue;
        nearView?.unobserve(s.target);
        const file = (s.target as HTMLElement).dataset.file;
        if (file !== undefined && s.target.isConnected) renderDesignCard(file);
      }
    },
    // A screen or two ahead, so scrolling finds cards drawn.
    { root: grid, rootMargin: "1200px 0px" },
  );
  for (const card of brief) nearView.observe(card);
}

/** Re-draws one card in place, keeping its typed quantity. */
export function renderDesignCard(file: string): void {
  const old = cardOf(file);
  const e = S.designs.find((d) => d.file === file);
  if (!old || !e) return;
  const q = typedQty(old);
  if (old.classList.contains("brief")) nearView?.unobserve(old);
  const box = document.createElement("div");
  setHtml(box, designCardHtml(e));
  const card = box.firstElementChild;
  if (!card) return;
  old.replaceWith(card);
  cardIndex.set(file, card as HTMLElement);
  putQty(card, q);
  loadCardThumb(file);
}

/** Loads a card's thumbnail and shows it if the card still waits for it; a picture served by address is in the card's markup already. */
export function loadCardThumb(file: string): void {
  const c = S.current;
  if (c === null) return;
  const f = infoOf(c, file);
  if (!f || f.error || S.thumbs.has(keyOf(c, file)) || thumbAddress(c, file) !== null) return;
  thumbOf(c, file).then(
    (t) => {
      const area = S.current === c ? cardOf(file)?.querySelector(".thumb") : null;
      if (area && !area.firstElementChild) setHtml(area, html`<img src="${t.url}" alt="" draggable="false">`);
    },
    () => undefined,
  );
}

/** Sets (or, with empty text, clears) a design's print width. */
export async function setWidth(file: string, text: string): Promise<void> {
  const c = S.current;
  if (c === null) return;
  const f = (await loadMeta(c)).files[file];
  if (!f) return;
  let note = "";
  if (text.trim() === "") delete f.dpiSet;
  else {
    const w = parseFloat(text);
    if (!(w > 0)) return toast("Type the width in inches.", true);
    const r = widthDpi(artWidthPx(f), w);
    f.dpiSet = r.dpi;
    note = r.note;
  }
  markMeta(c, file);
  await saveMeta(c);
  if (note) toast(note);
  renderDesignCard(file);
  renderSheet();
}

async function widthPreset(sel: HTMLSelectElement): Promise<void> {
  const file = sel.dataset.file ?? "";
  const key = customKey(S.current ?? "", file);
  if (sel.value === "custom") {
    customWidth.add(key);
    renderDesignCard(file);
    return;
  }
  customWidth.delete(key);
  await setWidth(file, sel.value);
}

async function toggleFiller(file: string): Promise<void> {
  const c = S.current;
  if (c === null) return;
  const f = (await loadMeta(c)).files[file];
  if (!f || f.error) return;
  f.filler = !f.filler;
  if (!f.filler) f.shopFiller = false;
  else if (S.settings) {
    S.settings.fillGaps = true;
    await saveSettings().catch(fail);
  }
  markMeta(c, file);
  await saveMeta(c).catch(fail);
  renderDesignCard(file);
  renderSheet();
}

async function fillerShop(box: HTMLInputElement): Promise<void> {
  const c = S.current;
  const file = box.dataset.file ?? "";
  if (c === null) return;
  const f = (await loadMeta(c)).files[file];
  if (!f) return;
  f.shopFiller = box.checked;
  markMeta(c, file);
  await saveMeta(c).catch(fail);
  renderSheet();
}

export async function renameDesign(file: string): Promise<void> {
  const c = S.current;
  if (c === null) return;
  const stem = stemOf(file);
  const typed = await ask("Rename design", "New name", stem, "Rename");
  if (typed === null) return;
  const name = cleanName(typed.trim().replace(/\.png$/i, ""));
  if (!name || name === stem) return;
  const next = `${name}.png`;
  if (S.designs.some((d) => d.file !== file && d.file.toLowerCase() === next.toLowerCase())) {
    return toast(`${next} is already in ${c}.`, true);
  }
  const dir = customerDir(c);
  await withPassStopped(c, () => B().rename(join(dir, file), join(dir, next)));
  const thumbs = join(dir, ".thumbs");
  if (await B().exists(join(thumbs, file)).catch(() => false)) await B().rename(join(thumbs, file), join(thumbs, next)).catch(() => undefined);

  // Later steps' failures are collected and shown in place of the done message.
  const problems: string[] = [];
  const meta = await loadMeta(c);
  if (file in meta.files) {
    meta.files[next] = meta.files[file];
    delete meta.files[file];
  }
  markMeta(c, file);
  markMeta(c, next);
  await saveMeta(c).catch((e) => problems.push(errText(e)));
  dropThumb(keyOf(c, file));
  if (customWidth.delete(customKey(c, file))) customWidth.add(customKey(c, next));
  for (const it of S.sheet.items) if (it.customer === c && it.file === file) it.file = next;
  saveSheetSoon();
  await rewriteRecords(renameDesignFix(c, file, next)).catch((e) => problems.push(errText(e)));

  await pickCustomer(c);
  renderSheet();
  if (problems.length) toast(problems.join(" · "), true);
  else toast(`Renamed to ${name}.`);
}

export async function deleteDesign(file: string): Promise<void> {
  const c = S.current;
  if (c === null) return;
  const onSheet = S.sheet.items.some((it) => it.customer === c && it.file === file);
  const ok = await confirmBox(
    "Delete this design?",
    html`<b>${file}</b> is deleted from <b>${c}</b>'s folder on disk. This can't be undone.${onSheet && raw("<br>It is also taken off the sheet you are building.")}<br><br>Gang sheets already saved in Order Sheets are not changed.`,
    "Delete design",
  );
  if (!ok) return;
  const dir = customerDir(c);
  await withPassStopped(c, () => B().remove(join(dir, file), libraryDir()));
  await B().remove(join(dir, ".thumbs", file), libraryDir()).catch(() => undefined);
  const problems: string[] = [];
  const meta = await loadMeta(c);
  delete meta.files[file];
  markMeta(c, file);
  await saveMeta(c).catch((e) => problems.push(errText(e)));
  dropThumb(keyOf(c, file));
  S.sheet.items = S.sheet.items.filter((it) => !(it.customer === c && it.file === file));
  saveSheetSoon();
  await pickCustomer(c);
  renderSheet();
  if (problems.length) toast(problems.join(" · "), true);
  else toast(`Deleted ${file}.`);
}

/**
 * The window came back to the front: re-open the customer only when its
 * designs or facts changed on disk, so typed quantities are not disturbed for
 * nothing. Never while this computer holds unsaved facts for it. True when
 * the refresh ends here (the listing failed, another opening started, or a
 * difference was found); false when nothing differs, so the caller goes on
 * with its own redraw.
 */
export async function refreshOpenCustomer(dialogOpen: () => boolean): Promise<boolean> {
  const c = S.current;
  if (c === null || S.view !== "designs" || S.metaDirty[c]?.size) return false;
  const token = pickToken;
  let designs: DesignEntry[];
  try {
    designs = await listDesigns(c);
  } catch {
    return true;
  }
  if (token !== pickToken || S.current !== c) return true;
  const sig = (list: DesignEntry[]) => JSON.stringify(list.map((d) => [d.file, d.size, d.modified]).sort());
  const designsDiffer = sig(designs) !== sig(S.designs);
  const disk = await readMetaFile(c);
  const factsDiffer = JSON.stringify(canonical(disk.files)) !== JSON.stringify(canonical(S.meta[c]?.files ?? {}));
  if (token !== pickToken) return true;
  if (!designsDiffer && !factsDiffer) return false;
  if (factsDiffer && !S.metaDirty[c]?.size) S.meta[c] = disk;
  if (!dialogOpen()) await pickCustomer(c);
  return true;
}

/** A JSON value with object members in name order, so equal values print equal. */
function canonical(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(canonical);
  if (v && typeof v === "object") {
    return Object.fromEntries(
      Object.keys(v)
        .sort()
        .map((k) => [k, canonical((v as Record<string, unknown>)[k])]),
    );
  }
  return v;
}

async function addPngs(): Promise<void> {
  const paths = await B().pickPngs();
  if (paths.length) await importPngs(paths);
}

const fileOf = (e: HTMLElement): string => e.dataset.file ?? "";

export const designHandlers: Handlers = {
  click: {
    addPngs: () => addPngs(),
    openDesign: (e) => (S.current === null ? undefined : B().open(join(customerDir(S.current), fileOf(e)))),
    toggleFiller: (e) => toggleFiller(fileOf(e)),
    renameDesign: (e) => renameDesign(fileOf(e)),
    deleteDesign: (e) => deleteDesign(fileOf(e)),
  },
  change: {
    setWidth: (e) => setWidth(fileOf(e), (e as HTMLInputElement).value),
    widthPreset: (e) => widthPreset(e as HTMLSelectElement),
    fillerShop: (e) => fillerShop(e as HTMLInputElement),
  },
};
