// The names of order sheets: the default name's stamp, the sheet file names
// of a record, the claiming of a free name in Order Sheets (the record is
// written new-only first, so two computers saving into one shared folder
// never take the same name), the checked path of a sheet file a record
// names, and the numbered names of copies in the RIP's hot folder.
import { isExists } from "./util";

export const NAME_TEXTS = {
  notSheet: "This record names a file that is not a gang sheet PNG.",
  noHotFolder: "Set the RIP hot folder in Settings first.",
} as const;

const two = (n: number): string => String(n).padStart(2, "0");

/** The local date and time as "YYYYMMDD-HHMMSS". */
export function stamp(d: Date): string {
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

/** "<name>.png" for one sheet; "<name>-<k>of<n>.png" for each of n sheets. */
export function sheetFileNames(name: string, n: number): string[] {
  if (n === 1) return [`${name}.png`];
  return Array.from({ length: n }, (_, k) => `${name}-${k + 1}of${n}.png`);
}

/** Whether neither the record nor any sheet file of `name` is among `taken` (lower-case names). */
export function nameFree(name: string, sheets: number, taken: ReadonlySet<string>): boolean {
  return [`${name}.json`, ...sheetFileNames(name, sheets)].every((f) => !taken.has(f.toLowerCase()));
}

/**
 * Claims a name for a record of `sheets` sheets: the base, else
 * "<base>-2", "<base>-3"… The first candidate free in `taken` is handed to
 * `write`, which writes the record new-only; when that is refused with
 * "exists:" (saved meanwhile elsewhere) the record's name is marked taken and
 * counting goes on. Any other failure is the caller's. `taken` is changed.
 */
export async function claimName(
  base: string,
  sheets: number,
  taken: Set<string>,
  write: (name: string) => Promise<void>,
): Promise<string> {
  let candidate = base;
  let m = 2;
  for (;;) {
    while (!nameFree(candidate, sheets, taken)) candidate = `${base}-${m++}`;
    try {
      await write(candidate);
      return candidate;
    } catch (e) {
      if (!isExists(e)) throw e;
      taken.add(`${candidate}.json`.toLowerCase());
    }
  }
}

/**
 * The sheet file a record names, as a plain file name: only what follows the
 * last "/" or "\" counts, and it must be a PNG that is not hidden, so a
 * record can never point outside Order Sheets or at another kind of file.
 */
export function sheetFileOf(file: unknown): string {
  const s = String(file ?? "");
  const name = s.slice(Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\")) + 1);
  if (!/\.png$/i.test(name) || name.startsWith(".")) throw new Error(NAME_TEXTS.notSheet);
  return name;
}

/** "<stem>.png" as "<stem> (<m>).png". */
export const hotName = (file: string, m: number): string => `${file.replace(/\.png$/i, "")} (${m}).png`;

/**
 * Copies each sheet into the hot folder under its own name, or the first of
 * "<stem> (2).png", "<stem> (3).png"… that is free: `copy` never replaces
 * (a sheet the RIP may be printing stays as it is) and refuses with
 * "exists:". Any other failure stops the sending; what was copied stays.
 * Answers the names used.
 */
export async function copyToHotFolder(
  sources: { from: string; file: string }[],
  target: (file: string) => string,
  copy: (from: string, to: string) => Promise<void>,
): Promise<string[]> {
  const used: string[] = [];
  for (const { from, file } of sources) {
    let name = file;
    for (let m = 2; ; m++) {
      try {
        await copy(from, target(name));
        break;
      } catch (e) {
        if (!isExists(e)) throw e;
        name = hotName(file, m);
      }
    }
    used.push(name);
  }
  return used;
}
