// Markup put into an element part by part, where a part whose markup is what
// the element already shows is kept instead of being made again. The sheet
// panel is redrawn whole on every change, and most of it rarely changes:
// keeping those parts keeps their canvases' pixels and their pictures, and
// spares the page making, styling and laying out nodes equal to the old.
//
// A kept part is made to look as it would if made afresh: its fields, boxes
// and choices go back to the values its markup gives.

import type { Markup } from "./html";

interface Part {
  text: string;
  nodes: ChildNode[];
}

const shown = new WeakMap<Element, Part[]>();

// Controls whose change is still being delivered. A change handler runs once
// the event's delivery has finished and reads the control then; a draw in
// between must leave that control as the operator set it, or the handler
// reads the old value back (a fresh copy never had this problem: the handler
// read the old, detached node). Noted last in the delivery (on the window)
// and forgotten on the turn after, so after every handler queued by then.
const changing = new Set<Element>();
let watching = false;

function watchChanges(): void {
  if (watching) return;
  watching = true;
  window.addEventListener("change", (ev) => {
    if (!(ev.target instanceof Element)) return;
    const c = ev.target;
    changing.add(c);
    setTimeout(() => changing.delete(c), 0);
  });
}

/** Form controls back to the state their markup gives, as a fresh copy of it would be. */
function resetControls(node: ChildNode): void {
  if (!(node instanceof Element)) return;
  for (const c of node.querySelectorAll("input, textarea, select")) {
    if (changing.has(c)) continue;
    if (c instanceof HTMLInputElement) {
      if (c.type === "checkbox" || c.type === "radio") c.checked = c.defaultChecked;
      else if (c.value !== c.defaultValue) c.value = c.defaultValue;
    } else if (c instanceof HTMLTextAreaElement) {
      if (c.value !== c.defaultValue) c.value = c.defaultValue;
    } else if (c instanceof HTMLSelectElement) {
      // As parsing does: the last option marked selected, else the first.
      let chosen = -1;
      for (let i = 0; i < c.options.length; i++) if (c.options[i].defaultSelected) chosen = i;
      c.selectedIndex = chosen >= 0 || c.multiple ? chosen : c.options.length ? 0 : -1;
    }
  }
}

/** Whether the element holds exactly the nodes of the parts it was last given, in order. */
function intact(el: Element, parts: Part[]): boolean {
  let node = el.firstChild;
  for (const p of parts) {
    for (const n of p.nodes) {
      if (n !== node) return false;
      node = node.nextSibling;
    }
  }
  return node === null;
}

function nodesOf(text: string): ChildNode[] {
  const t = document.createElement("template");
  t.innerHTML = text;
  return [...t.content.childNodes];
}

/**
 * Puts the parts into el, in order, as `el.innerHTML = parts.join("")` would,
 * keeping the nodes of every part whose markup is unchanged since the last
 * call for el. Anything else that changed el's children makes it all afresh.
 */
export function putParts(el: Element, parts: readonly Markup[]): void {
  watchChanges();
  const old = shown.get(el);
  if (!old || old.length !== parts.length || !intact(el, old)) {
    const fresh = parts.map((p): Part => ({ text: p.text, nodes: nodesOf(p.text) }));
    el.replaceChildren(...fresh.flatMap((p) => p.nodes));
    shown.set(el, fresh);
    return;
  }
  let at: ChildNode | null = el.firstChild;
  const now = parts.map((p, i): Part => {
    const before = old[i];
    const after: ChildNode | null = before.nodes.length ? before.nodes[before.nodes.length - 1].nextSibling : at;
    if (before.text === p.text) {
      for (const n of before.nodes) resetControls(n);
      at = after;
      return before;
    }
    for (const n of before.nodes) n.remove();
    const nodes = nodesOf(p.text);
    for (const n of nodes) el.insertBefore(n, after);
    at = after;
    return { text: p.text, nodes };
  });
  shown.set(el, now);
}
