// Markup built from template strings. Every value put into an `html`
// template is escaped unless it is already markup: the result of another
// `html` template, or text passed through `raw`, the one greppable door for
// trusted markup. Lists of markup join without escaping.
import { esc } from "./util";

/** Markup that is safe to insert as it stands. */
export class Markup {
  constructor(readonly text: string) {}
  toString(): string {
    return this.text;
  }
}

/** Trusted markup, inserted unescaped: only for fixed text written in this code. */
export const raw = (text: string): Markup => new Markup(text);

function part(v: unknown): string {
  if (v instanceof Markup) return v.text;
  if (Array.isArray(v)) return v.map(part).join("");
  if (v === false || v === undefined || v === null) return "";
  return esc(v);
}

/** A markup template: `false`, null and undefined give nothing, arrays are joined. */
export function html(strings: TemplateStringsArray, ...values: unknown[]): Markup {
  let out = strings[0];
  for (let i = 0; i < values.length; i++) out += part(values[i]) + strings[i + 1];
  return new Markup(out);
}

/** Puts markup into an element. */
export function setHtml(el: Element | null, m: Markup): void {
  if (el) el.innerHTML = m.text;
}
