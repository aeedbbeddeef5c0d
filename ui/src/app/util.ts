// Shared utilities of the interface: markup escaping, paths, the design key,
// number and plural formats, and the cleaning of names typed by the user.
import { S } from "./state";

const ESC: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** The one door for text into markup: every name a user typed passes here. */
export function esc(v: unknown): string {
  if (v === undefined || v === null) return "";
  return String(v).replace(/[&<>"']/g, (c) => ESC[c]);
}

export function join(...parts: string[]): string {
  const sep = S.paths?.sep || "/";
  return parts
    .map((p, i) => (i === 0 ? String(p).replace(/[/\\]+$/, "") : String(p).replace(/^[/\\]+|[/\\]+$/g, "")))
    .join(sep);
}

export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/** The library folder in force (the default one until settings name another). */
export function libraryDir(): string {
  return S.settings?.library || S.paths?.defaultLibrary || "";
}
export const customersDir = (): string => join(libraryDir(), "Customers");
export const ordersDir = (): string => join(libraryDir(), "Order Sheets");
export const customerDir = (name: string): string => join(customersDir(), name);

export const keyOf = (customer: string, file: string): string => `${customer} / ${file}`;
export function splitKey(key: string): { customer: string; file: string } {
  const at = key.indexOf(" / ");
  return at < 0 ? { customer: key, file: "" } : { customer: key.slice(0, at), file: key.slice(at + 3) };
}

/** n rounded to `places` decimals, halves upwards, in the shortest form. */
function roundTo(n: number, places: number): number {
  const f = 10 ** places;
  // The epsilon nudge keeps decimal halves (0.125, 1.005) from falling to
  // the binary value just below them.
  const r = Math.round(n * f * (1 + Math.sign(n) * Number.EPSILON)) / f;
  return r === 0 ? 0 : r;
}
export const inch = (n: number): string => String(roundTo(n, 2));
export const fmtLen = (n: number): string => (n >= 12 ? `${inch(n)} in (${roundTo(n / 12, 1)} ft)` : `${inch(n)} in`);
export const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? "" : "s"}`;

// eslint-disable-next-line no-control-regex -- control characters are exactly what a file name must not hold
const BAD_NAME = /[\\/:*?"<>|\u0000-\u001F]/g;
const RESERVED = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\..*)?$/i;

// White space is Unicode's: \s and trim() miss U+0085 (next line) and take
// U+FEFF (a byte order mark), which is no space and must stay in a name.
const trimSpace = (t: string): string => t.replace(/^\p{White_Space}+|\p{White_Space}+$/gu, "");

/** A name safe as a file or folder name on Mac and Windows; "" when nothing usable is left. */
export function cleanName(s: unknown): string {
  let t = String(s ?? "").replace(BAD_NAME, " ");
  t = trimSpace(t.replace(/\p{White_Space}+/gu, " "));
  t = t.replace(/^\.+/, "");
  t = t.replace(/[.\p{White_Space}]+$/u, "");
  if (RESERVED.test(t)) t += " _";
  return trimSpace(Array.from(t).slice(0, 120).join(""));
}

function rawText(e: unknown): string {
  if (e === undefined || e === null) return "";
  if (e instanceof Error || (typeof e === "object" && typeof (e as { message?: unknown }).message === "string")) {
    return (e as { message: string }).message;
  }
  return String(e);
}
/** The text of a failure, less the storage bridge's "exists:" mark. */
export const errText = (e: unknown): string => rawText(e).replace(/^exists:/, "");
/** Whether a failure is a refused new-only write or copy. */
export const isExists = (e: unknown): boolean => rawText(e).startsWith("exists:");
