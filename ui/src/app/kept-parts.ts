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
function intact(el: Element, parts: readonly { nodes: readonly ChildNode[] }[]): boolean {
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

/** A row of a list: its markup, and what it is apart from its place in the list. */
export interface Row {
  /** The row's markup with its place left out: rows of equal keys differ only in their place. */
  key: string;
  markup: Markup;
}

interface ShownRow {
  key: string;
  text: string;
  nodes: ChildNode[];
}

const rowsShown = new WeakMap<Element, ShownRow[]>();

/**
 * Positions (into `of`) of a longest run of increasing numbers in `of`,
 * skipping the entries under 0: the rows that can stay where they are.
 */
function staying(of: readonly number[]): Set<number> {
  // tails[l]: the position ending the best run of length l + 1 found so far.
  const tails: number[] = [];
  const before = new Array<number>(of.length).fill(-1);
  of.forEach((v, i) => {
    if (v < 0) return;
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (of[tails[mid]] < v) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) before[i] = tails[lo - 1];
    tails[lo] = i;
  });
  const out = new Set<number>();
  for (let i = tails.length ? tails[tails.length - 1] : -1; i >= 0; i = before[i]) out.add(i);
  return out;
}

/**
 * Puts the rows into el, in order, as `el.innerHTML = rows.join("")` would,
 * keeping the nodes of every row whose key was shown in el before, wherever
 * it was: an edit of one item remakes one row, and a row that moved is moved
 * (as few as can be), not made again. A kept row whose markup differs from
 * the key's (its place changed) is handed to `place` with its new index, to
 * write the place into its nodes. Anything else that changed el's children
 * makes it all afresh.
 */
export function putRows(el: Element, rows: readonly Row[], place: (nodes: readonly ChildNode[], index: number) => void): void {
  watchChanges();
  const old = rowsShown.get(el);
  if (!old || !intact(el, old)) {
    const fresh = rows.map((r): ShownRow => ({ key: r.key, text: r.markup.text, nodes: nodesOf(r.markup.text) }));
    el.replaceChildren(...fresh.flatMap((r) => r.nodes));
    rowsShown.set(el, fresh);
    return;
  }
  const byKey = new Map<string, number[]>();
  old.forEach((r, i) => {
    const at = byKey.get(r.key);
    if (at) at.push(i);
    else byKey.set(r.key, [i]);
  });
  // Where each new row was before, or -1 for a row made now.
  const from = rows.map((r) => byKey.get(r.key)?.shift() ?? -1);
  for (const left of byKey.values()) for (const i of left) for (const n of old[i].nodes) n.remove();
  const now = rows.map((r, i): ShownRow => {
    if (from[i] < 0) return { key: r.key, text: r.markup.text, nodes: nodesOf(r.markup.text) };
    const kept = old[from[i]];
    for (const n of kept.nodes) resetControls(n);
    if (kept.text !== r.markup.text) place(kept.nodes, i);
    return { key: r.key, text: r.markup.text, nodes: kept.nodes };
  });
  // From the end: every row not staying goes in front of the row after it.
  const stay = staying(from);
  let next: ChildNode | null = null;
  for (let i = now.length - 1; i >= 0; i--) {
    const { nodes } = now[i];
    if (!stay.has(i)) for (const n of nodes) el.insertBefore(n, next);
    if (nodes.length) next = nodes[0];
  }
  rowsShown.set(el, now);
}
