// The workspace wiring: the one place where user input enters the interface.
// One listener per event type at the root dispatches the data-act,
// data-change, data-input and data-submit names through the handler tables,
// which each feature module brings and this file only merges.
import { setLayoutMode, spineHandlers } from "./actions";
import { createHandlers } from "./create-sheet";
import { customerHandlers } from "./customer-actions";
import { designHandlers } from "./designs";
import { historyHandlers } from "./history";
import { settingsHandlers } from "./settings-dialog";
import { sheetItemHandlers } from "./sheet-items";
import { sheetPanelHandlers } from "./sheet-panel";
import { askCancel, modalOpen } from "./dialogs";
import { mergeHandlers, type Handler, type Handlers, type Kind } from "./handlers";
import { importPngs } from "./imports";
import { LAYOUTS } from "./layouts";
import { refreshFromDisk } from "./refresh";
import { S } from "./state";
import { saveSheetNow, sheetSavePending } from "./store";
import { fail } from "./toast";

/** Every feature's handlers; merging throws on a name defined twice. */
export const FEATURES: readonly Handlers[] = [
  spineHandlers,
  customerHandlers,
  designHandlers,
  sheetItemHandlers,
  sheetPanelHandlers,
  settingsHandlers,
  createHandlers,
  historyHandlers,
];
let tables: Required<Handlers> = { click: {}, change: {}, input: {}, submit: {} };

/**
 * The handler of a named action. A name no module defines is a fault in the
 * markup: it is reported, not ignored, so a dead button cannot go unnoticed.
 */
function handlerOf(kind: Kind, el: HTMLElement, name: string | undefined): Handler | null {
  const h = tables[kind][name ?? ""];
  if (h) return h;
  fail(new Error(`No ${kind} handler is wired for "${name ?? ""}"`));
  console.error("unwired element", el);
  return null;
}

/** Runs a handler after the event's delivery; any failure, now or later, ends in `fail`. */
function later(h: Handler, el: HTMLElement, ev: Event): void {
  setTimeout(() => {
    try {
      Promise.resolve(h(el, ev)).catch(fail);
    } catch (e) {
      fail(e);
    }
  }, 0);
}

function closestWith(ev: Event, attr: string): HTMLElement | null {
  const t = ev.target;
  return t instanceof Element ? (t.closest(`[${attr}]`) as HTMLElement | null) : null;
}

const isDisabled = (el: HTMLElement): boolean =>
  el.hasAttribute("disabled") || el.getAttribute("aria-disabled") === "true" || el.closest("fieldset[disabled]") !== null;

const NOT_TEXT = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color", "file", "image"]);
/** Fields where a typed digit belongs to the field, not to the layout keys. */
function typesText(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLInputElement) return !NOT_TEXT.has(el.type);
  return el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement || (el as HTMLElement).isContentEditable;
}

// The sheet panel's "Details" section remembers whether it is open for as
// long as the app runs.
function rememberStatsDetails(open: boolean): void {
  try {
    sessionStorage.setItem("korvu.statsDetails", open ? "1" : "0");
  } catch {
    // Storage unavailable: the section simply starts closed next time.
  }
}

function onClick(ev: MouseEvent): void {
  const summary = ev.target instanceof Element ? ev.target.closest("summary") : null;
  const details = summary?.parentElement;
  if (details instanceof HTMLDetailsElement && details.classList.contains("more")) rememberStatsDetails(!details.open);
  const el = closestWith(ev, "data-act");
  if (!el || isDisabled(el)) return;
  const h = handlerOf("click", el, el.dataset.act);
  if (h) later(h, el, ev);
}

function onKey(ev: KeyboardEvent): void {
  if (ev.key === "Escape" && modalOpen()) askCancel();
  const n = ["1", "2", "3", "4"].indexOf(ev.key);
  if (n >= 0 && !ev.metaKey && !ev.ctrlKey && !ev.altKey && !modalOpen() && !typesText(document.activeElement)) {
    setLayoutMode(LAYOUTS[n].mode);
  }
  const t = ev.target;
  if (ev.key === "Enter" && t instanceof HTMLInputElement && t.classList.contains("qty")) {
    const add = t.closest(".dadd")?.querySelector<HTMLElement>("[data-act='addToSheet']");
    if (add) {
      ev.preventDefault();
      add.click();
    }
  }
}

function setDropping(on: boolean): void {
  document.getElementById("designsCol")?.classList.toggle("dropping", on && S.view === "designs" && S.current !== null);
}

/** Installs every listener; run once by start-up. */
export function wire(): void {
  tables = mergeHandlers(FEATURES);
  document.addEventListener("click", onClick);
  document.addEventListener("change", (ev) => {
    const el = closestWith(ev, "data-change");
    const h = el && handlerOf("change", el, el.dataset.change);
    if (el && h) later(h, el, ev);
  });
  document.addEventListener("input", (ev) => {
    const el = closestWith(ev, "data-input");
    const h = el && handlerOf("input", el, el.dataset.input);
    if (!el || !h) return;
    try {
      Promise.resolve(h(el, ev)).catch(fail);
    } catch (e) {
      fail(e);
    }
  });
  document.addEventListener("submit", (ev) => {
    const el = closestWith(ev, "data-submit");
    if (!el) return;
    ev.preventDefault();
    const h = handlerOf("submit", el, el.dataset.submit);
    if (h) later(h, el, ev);
  });
  document.addEventListener("keydown", onKey);
  const back = document.getElementById("modalBack");
  back?.addEventListener("mousedown", (ev) => {
    if (ev.target === back) askCancel();
  });

  globalThis.Backend.onDrop((paths) => {
    if (S.view !== "designs") return;
    importPngs(paths).catch(fail);
  }, setDropping);

  // Only a pending save needs the hurry: without one the file is current.
  const flush = (): Promise<void> => (sheetSavePending() ? saveSheetNow() : Promise.resolve());
  globalThis.Backend.onWindow({
    focus: () => void refreshFromDisk().catch(() => undefined),
    hide: () => void flush(),
    close: flush,
  });
}
