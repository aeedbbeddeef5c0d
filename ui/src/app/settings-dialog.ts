// The settings dialog: the library and hot folders, the film, the sheet
// lengths the shop orders, margins, the lowest DPI and the print options.
// Nothing reaches the settings before Save; folders chosen meanwhile wait in
// the pending folders, and Cancel drops them. After a save the workspace
// follows: a new library drops everything known about the old one.
import type { Handlers } from "./handlers";
import { closeModal, modal } from "./dialogs";
import { loadCustomers, renderCustomers } from "./customers";
import { renderDesigns, renderDesignsHead, stopFactsPass } from "./designs";
import { renderHistory, renderSheet } from "./panels";
import { checked as sheetDesignsChecked } from "./sheet-infos";
import { S } from "./state";
import { saveSettings } from "./store";
import { dropThumbs } from "./thumbs";
import { fail, toast } from "./toast";
import { customersDir } from "./util";
import { html, raw, type Markup } from "./html";
import { defaultSettings, type Settings } from "../settings/defaults";

export const SETTINGS_TEXTS = {
  badWidth: "The sheet width must be at least 2 inches.",
  badMargins: "Check the margins.",
  saved: "Settings saved.",
  notSet: "Not set",
  pickLibrary: "Choose the library folder",
  pickHot: "Choose the RIP hot folder",
} as const;

export const WIDTH_CHOICES = [13, 22, 24] as const;
export const MIN_DPI_CHOICES = [100, 150, 200, 300] as const;

// The folders chosen in the open dialog; the settings take them on Save.
let pendingLib = "";
let pendingHot = "";
// A new library whose save could not be written is in force all the same,
// so the next save no longer sees it as a change; the workspace still shows
// the old library until a save succeeds and follows it.
let libraryToFollow = false;

const settings = (): Settings => S.settings ?? defaultSettings();
const byId = <T extends HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;

function tick(id: string, label: string, on: boolean, hint = ""): Markup {
  return html`<label class="tick"><input id="${id}" type="checkbox"${on && raw(" checked")}><span>${label}${
    hint && html`<small class="hint">${hint}</small>`
  }</span></label>`;
}

function pathBox(id: string, path: string): Markup {
  return html`<div id="${id}" class="pathbox${!path && raw(" unset")}" title="${path}">${path || SETTINGS_TEXTS.notSet}</div>`;
}

function showPath(id: string, path: string): void {
  const box = byId(id);
  if (!box) return;
  box.textContent = path || SETTINGS_TEXTS.notSet;
  box.title = path;
  box.classList.toggle("unset", !path);
}

export function settingsHtml(): Markup {
  const s = settings();
  const preset = (WIDTH_CHOICES as readonly number[]).includes(s.widthIn);
  const selected = raw(" selected");
  const widths = WIDTH_CHOICES.map((w) => html`<option value="${w}"${s.widthIn === w && selected}>${w} in</option>`);
  const dpis = MIN_DPI_CHOICES.map((d) => html`<option value="${d}"${s.minDpi === d && selected}>${d}</option>`);
  return html`<h2 class="modal-title">Settings</h2>
<form class="form settings" data-submit="saveSettings" autocomplete="off">
  <div class="field">
    <span>Library folder</span>
    <div class="pathrow">${pathBox("libPath", pendingLib)}<button type="button" class="btn dark sm" data-act="pickLibrary" autofocus>Choose…</button></div>
    <p class="hint">Customers and Order Sheets live here. A shared drive works so every computer sees the same designs.</p>
  </div>
  <div class="field">
    <label for="setWidthPick">Sheet width</label>
    <div class="inline">
      <select id="setWidthPick" data-change="widthPick">${widths}<option value="custom"${!preset && selected}>Custom…</option></select>
      <span class="unit-field"${preset && raw(" hidden")}><input id="setWidth" class="num" type="number" min="2" max="120" step="0.01" value="${s.widthIn}" aria-label="Custom sheet width in inches"> in</span>
    </div>
  </div>
  <div class="field">
    <label for="setLengths">Sheet lengths you order (inches, comma between)</label>
    <input id="setLengths" type="text" value="${(s.lengths ?? []).join(", ")}" spellcheck="false">
    <p class="hint">For example 60, 120 for 22 × 60 in and 22 × 120 in sheets. When a sheet is full the rest goes on the next one. Pick one on the sheet panel, or “as long as it needs”.</p>
  </div>
  ${tick("setPad", "Make fixed-length sheets their full length (clear film to the end)", !!s.padToLength)}
  ${tick(
    "setDust",
    "Strip dust pixels (nearly invisible specks under 3% opacity) from the sheet",
    s.stripDust !== false,
    "Stops the RIP laying white ink under specks you can't see. Only the sheet changes; the customer's files are never touched. Turn off if a very soft glow looks cut short.",
  )}
  <div class="field">
    <span>Margins</span>
    <div class="inline margins">
      <label>Edge <input id="setEdge" class="num" type="number" min="0" step="0.05" value="${s.edgeIn}"> in</label>
      <label>Between designs <input id="setGap" class="num" type="number" min="0" step="0.05" value="${s.gapIn}"> in</label>
    </div>
  </div>
  <div class="field">
    <label for="setMinDpi">Lowest DPI allowed</label>
    <div class="inline"><select id="setMinDpi">${dpis}</select></div>
    <p class="hint">Designs under this still print at their real size, with a warning that they may look soft. Korvu does not add detail.</p>
  </div>
  ${tick("setCuts", "Print cut lines on the film", !!s.drawCuts)}
  ${tick("setLabels", "Print customer names when grouping by customer", !!s.drawLabels)}
  <div class="field">
    <span>RIP hot folder (optional)</span>
    <div class="pathrow">${pathBox("hotPath", pendingHot)}<button type="button" class="btn dark sm" data-act="pickHot">Choose…</button><button type="button" class="btn ghost sm" data-act="clearHot">Clear</button></div>
    <p class="hint">Sheets sent to the RIP are copied here, where your RIP picks them up to print.</p>
  </div>
  <div class="modal-foot">
    <button type="button" class="btn ghost" data-act="closeModal">Cancel</button>
    <button type="submit" class="btn main">Save</button>
  </div>
</form>`;
}

export function openSettings(): void {
  const s = settings();
  pendingLib = s.library ?? "";
  pendingHot = s.hotFolder ?? "";
  modal(settingsHtml());
}

/** "Custom…" shows the width field; a listed width hides it and goes into it. */
export function widthPick(select: HTMLSelectElement): void {
  const field = byId<HTMLInputElement>("setWidth");
  const wrap = field?.closest<HTMLElement>(".unit-field");
  if (!field || !wrap) return;
  const custom = select.value === "custom";
  wrap.hidden = !custom;
  if (custom) field.focus();
  else field.value = select.value;
}

export async function pickLibrary(): Promise<void> {
  const path = await globalThis.Backend.pickFolder(SETTINGS_TEXTS.pickLibrary, pendingLib);
  if (!path) return;
  pendingLib = path;
  showPath("libPath", path);
}

export async function pickHot(): Promise<void> {
  const path = await globalThis.Backend.pickFolder(SETTINGS_TEXTS.pickHot, pendingHot || undefined);
  if (!path) return;
  pendingHot = path;
  showPath("hotPath", path);
}

export function clearHot(): void {
  pendingHot = "";
  showPath("hotPath", "");
}

/**
 * The lengths typed, in the order typed: split at runs of commas and white
 * space, each piece read as the number at its start, those above 0 (and
 * finite) kept once each.
 */
export function parseLengths(text: string): number[] {
  const out: number[] = [];
  for (const piece of text.split(/[\s,]+/)) {
    const n = parseFloat(piece);
    // "1e999" reads as Infinity, which settings.json would store as null.
    if (n > 0 && Number.isFinite(n) && !out.includes(n)) out.push(n);
  }
  return out;
}

export interface SettingsForm {
  widthPick: string;
  width: string;
  lengths: string;
  pad: boolean;
  dust: boolean;
  edge: string;
  gap: string;
  minDpi: string;
  cuts: boolean;
  labels: boolean;
}

/**
 * The settings the form stands for, or the message that refuses it. Pure:
 * the pending folders and the settings in force come in, a new record goes
 * out.
 */
export function settingsFromForm(
  s: Settings,
  f: SettingsForm,
  folders: { library: string; hotFolder: string },
): { settings: Settings; libraryChanged: boolean } | { error: string } {
  const widthIn = f.widthPick === "custom" ? parseFloat(f.width) : Number(f.widthPick);
  if (!(widthIn >= 2)) return { error: SETTINGS_TEXTS.badWidth };
  const lengths = parseLengths(f.lengths);
  const edgeIn = parseFloat(f.edge);
  const gapIn = parseFloat(f.gap);
  if (!(edgeIn >= 0) || !(gapIn >= 0) || 2 * edgeIn >= widthIn) return { error: SETTINGS_TEXTS.badMargins };
  const next: Settings = {
    ...s,
    widthIn,
    lengths,
    padToLength: f.pad,
    stripDust: f.dust,
    lengthIn: s.lengthIn !== 0 && !lengths.includes(s.lengthIn) ? 0 : s.lengthIn,
    edgeIn,
    gapIn,
    minDpi: parseInt(f.minDpi, 10),
    drawCuts: f.cuts,
    drawLabels: f.labels,
    library: folders.library,
    hotFolder: folders.hotFolder || "",
  };
  return { settings: next, libraryChanged: folders.library !== s.library };
}

function readForm(): SettingsForm {
  const value = (id: string) => byId<HTMLInputElement | HTMLSelectElement>(id)?.value ?? "";
  const on = (id: string) => !!byId<HTMLInputElement>(id)?.checked;
  return {
    widthPick: value("setWidthPick"),
    width: value("setWidth"),
    lengths: value("setLengths"),
    pad: on("setPad"),
    dust: on("setDust"),
    edge: value("setEdge"),
    gap: value("setGap"),
    minDpi: value("setMinDpi"),
    cuts: on("setCuts"),
    labels: on("setLabels"),
  };
}

/** Lets go of everything known about the old library and lists the new one's customers. */
async function followLibrary(): Promise<void> {
  // A facts pass of the old library's open customer would go on under the
  // new library's paths, and write its facts into a same-named folder there.
  await stopFactsPass();
  S.meta = {};
  S.metaDirty = {};
  // What was found on disk was found in the old library: each design on the
  // sheet is looked up in the new one at the next draw.
  sheetDesignsChecked.clear();
  dropThumbs();
  S.current = null;
  S.designs = [];
  // The old library's customers go too: when the new one can't be reached
  // its list stays empty rather than offering folders that are not there.
  S.customers = [];
  renderCustomers();
  // The customers folder is made first, so a library that can't be reached
  // is reported with the host's own text.
  await globalThis.Backend.makeDir(customersDir());
  await loadCustomers();
}

/** Checks and stores the form; the dialog stays open on any refusal. */
export async function saveSettingsForm(): Promise<void> {
  if (!S.settings) return;
  const r = settingsFromForm(S.settings, readForm(), { library: pendingLib, hotFolder: pendingHot });
  if ("error" in r) {
    toast(r.error, true);
    return;
  }
  // In force at once: a failed write leaves them in memory for the next save.
  S.settings = r.settings;
  const follow = r.libraryChanged || libraryToFollow;
  try {
    await saveSettings();
  } catch (e) {
    libraryToFollow = follow;
    fail(e);
    return;
  }
  libraryToFollow = false;
  closeModal();
  let listing: unknown = null;
  if (follow) {
    try {
      await followLibrary();
    } catch (e) {
      listing = e;
    }
    renderDesignsHead();
    renderDesigns();
  } else if (S.current) {
    renderDesigns();
  }
  renderSheet();
  if (S.view === "sheets") await renderHistory();
  toast(SETTINGS_TEXTS.saved);
  // Shown last so the saved message does not hide it: the settings are
  // stored, and the dialog can choose another library.
  if (listing !== null) fail(listing);
}

export const settingsHandlers: Handlers = {
  click: {
    settings: () => openSettings(),
    pickLibrary: () => pickLibrary(),
    pickHot: () => pickHot(),
    clearHot: () => clearHot(),
  },
  change: {
    widthPick: (el) => widthPick(el as HTMLSelectElement),
  },
  submit: {
    saveSettings: () => saveSettingsForm(),
  },
};
