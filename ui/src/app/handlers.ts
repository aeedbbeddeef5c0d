// The handler tables each feature module exports, and their merge into the
// dispatcher's four tables. A name defined by two modules is a fault of the
// build, so merging refuses it at start-up instead of letting one win.
export type Handler = (el: HTMLElement, ev: Event) => unknown;
export type HandlerTable = Record<string, Handler>;

/** One feature's share of the wiring. */
export interface Handlers {
  click?: HandlerTable;
  change?: HandlerTable;
  input?: HandlerTable;
  submit?: HandlerTable;
}

export type Kind = keyof Handlers;
export const KINDS: readonly Kind[] = ["click", "change", "input", "submit"];

/** The four tables, merged; throws on a name defined twice within one kind. */
export function mergeHandlers(features: readonly Handlers[]): Required<Handlers> {
  const out: Required<Handlers> = { click: {}, change: {}, input: {}, submit: {} };
  for (const f of features) {
    for (const kind of KINDS) {
      for (const [name, h] of Object.entries(f[kind] ?? {})) {
        if (Object.prototype.hasOwnProperty.call(out[kind], name)) throw new Error(`The ${kind} handler "${name}" is defined twice`);
        out[kind][name] = h;
      }
    }
  }
  return out;
}
