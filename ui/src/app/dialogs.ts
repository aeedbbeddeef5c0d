// The dialog layer: one dialog at a time, and at most one question waiting
// for its answer. Question dialogs close only through an answer, so every
// caller that awaits `ask` or `confirmBox` is answered.
import { html, Markup, setHtml } from "./html";

let pending: ((answer: string | true | null) => void) | null = null;

const el = (id: string): HTMLElement => document.getElementById(id) as HTMLElement;
export const modalOpen = (): boolean => !el("modalBack").hidden;

function answer(value: string | true | null): void {
  const give = pending;
  closeModal();
  give?.(value);
}

export function modal(content: Markup, wide = false): void {
  // A dialog that replaces a waiting question answers it with none first.
  if (pending) answer(null);
  const box = el("modal");
  box.className = wide ? "modal wide" : "modal";
  setHtml(box, content);
  el("modalBack").hidden = false;
  const field = box.querySelector<HTMLInputElement>("[autofocus], input[type='text'], input:not([type])");
  if (field) {
    field.focus();
    field.select?.();
  }
}

export function closeModal(): void {
  pending = null;
  el("modalBack").hidden = true;
  el("modal").innerHTML = "";
}

/** The typed text, or null when cancelled. */
export function ask(title: string, label: string, value?: string, okText?: string, hint?: string): Promise<string | null> {
  modal(html`<h2 class="modal-title">${title}</h2>
<form class="form" data-submit="askOk" autocomplete="off">
  <label class="field"><span>${label}</span><input id="askField" type="text" value="${value ?? ""}" spellcheck="false"></label>
  ${hint && html`<p class="hint">${hint}</p>`}
  <div class="modal-foot">
    <button type="button" class="btn ghost" data-act="askCancel">Cancel</button>
    <button type="submit" class="btn main">${okText || "OK"}</button>
  </div>
</form>`);
  return new Promise((resolve) => (pending = resolve as (a: string | true | null) => void));
}

/**
 * true, or null when cancelled. `text` is markup the caller built with `html`:
 * it may hold <b> runs and <br> breaks around the escaped names.
 */
export function confirmBox(title: string, text: Markup, okText?: string): Promise<true | null> {
  modal(html`<h2 class="modal-title">${title}</h2>
<div class="modal-text">${text}</div>
<div class="modal-foot">
  <button type="button" class="btn ghost" data-act="askCancel">Cancel</button>
  <button type="button" class="btn main" data-act="confirmOk">${okText || "OK"}</button>
</div>`);
  return new Promise((resolve) => (pending = resolve as (a: string | true | null) => void));
}

export const askCancel = (): void => answer(null);
export const confirmOk = (): void => answer(true);
export function askOk(): void {
  const field = document.getElementById("askField") as HTMLInputElement | null;
  answer(field ? field.value : "");
}
