// How a customer looks in lists, cards and previews: a colour and initials
// derived from the name (never saved), and the letter it files under.

export const FOLDER_COLORS = [
  "#F59E0B",
  "#3B82F6",
  "#10B981",
  "#A855F7",
  "#EF4444",
  "#06B6D4",
  "#EC4899",
  "#84CC16",
  "#F97316",
  "#6366F1",
] as const;

/** The same name always gets the same colour: a hash of its UTF-16 units. */
export function customerColor(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 33) + name.charCodeAt(i)) >>> 0;
  return FOLDER_COLORS[h % 10];
}

// Unicode's white space, as names are cleaned with: trim() and \s miss U+0085
// (next line), which a folder made in a file manager may hold, and take U+FEFF.
const trimmed = (name: string): string => name.replace(/^\p{White_Space}+|\p{White_Space}+$/gu, "");

/** Up to two capitals: the first letters of the first two words, or the first two characters. */
export function customerMark(name: string): string {
  const words = trimmed(name).split(/\p{White_Space}+/u).filter(Boolean);
  const mark = words.length >= 2 ? Array.from(words[0])[0] + Array.from(words[1])[0] : Array.from(trimmed(name)).slice(0, 2).join("");
  return mark.toUpperCase();
}

/** The letter A to Z the name files under in the letter strip, or "". */
export function customerLetter(name: string): string {
  const first = trimmed(name).charAt(0).toUpperCase();
  return /^[A-Z]$/.test(first) ? first : "";
}
