// A plan's pieces as the engine reads them fastest: whole-pixel sizes and a
// customer number per piece in one byte array, and the customers' names once
// each. A plan hands the same thousand pieces to four arrangements, and as
// JSON every piece is an object with three keys to write and parse again.
// The engine reads both forms alike; anything the packed form cannot carry
// exactly goes as JSON.

/** The packed form: (w, h, customer number) as little-endian 32-bit integers. */
export interface PackedPieces {
  packed: Uint8Array;
  customers: string[];
}

const INT32_MAX = 2 ** 31 - 1;

function wholePixels(v: unknown): v is number {
  return Number.isInteger(v) && Math.abs(v as number) <= INT32_MAX;
}

/** The packed form of `pieces`, or null when some piece is more than plain sizes and a name. */
export function packedPieces(pieces: unknown): PackedPieces | null {
  if (!Array.isArray(pieces)) return null;
  const words = new Int32Array(3 * pieces.length);
  const customers: string[] = [];
  const numberOf = new Map<string, number>();
  for (let i = 0; i < pieces.length; i++) {
    const p: unknown = pieces[i];
    if (typeof p !== "object" || p === null || Object.getPrototypeOf(p) !== Object.prototype || "toJSON" in p) return null;
    const { w, h } = p as { w?: unknown; h?: unknown };
    if (!Object.hasOwn(p, "w") || !Object.hasOwn(p, "h") || !wholePixels(w) || !wholePixels(h)) return null;
    // No name and an absent one are the same to the engine.
    const name: unknown = Object.hasOwn(p, "customer") ? (p as { customer?: unknown }).customer : undefined;
    if (name !== undefined && typeof name !== "string") return null;
    const key = name ?? "";
    let n = numberOf.get(key);
    if (n === undefined) {
      n = customers.length;
      customers.push(key);
      numberOf.set(key, n);
    }
    words[3 * i] = w;
    words[3 * i + 1] = h;
    words[3 * i + 2] = n;
  }
  return { packed: new Uint8Array(words.buffer), customers };
}
