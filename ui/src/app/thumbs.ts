// Loaded thumbnails (S.thumbs, owned here): the picture of ".thumbs/<file>",
// kept until its design's facts are rewritten or the design, its customer or
// the library goes. In the desktop app the host serves thumbnails by address,
// so a picture is shown straight from its address and no bytes cross the
// bridge; in the demo the bytes are read and shown behind a handle, which
// holds memory until it is released, so every drop revokes it.
import { S } from "./state";
import { customerDir, join, keyOf, libraryDir } from "./util";

export { makeThumb, THUMB_MAX_SIDE, THUMB_TEXTS, type Thumb } from "../design/thumbnail";

export const THUMBS_DIR = ".thumbs";
/** One thumbnail per design, under the design's own file name. */
export const thumbPath = (customer: string, file: string): string => join(customerDir(customer), THUMBS_DIR, file);

export interface LoadedThumb {
  url: string;
  /** Decoded, or failed (width 0, which previews treat as no picture). */
  img: HTMLImageElement;
}

// Drops per design key while a load is under way: a load that saw its key
// dropped meanwhile holds the old picture and must not keep it. The count is
// also part of a thumbnail's address, so a rewritten thumbnail gets a new
// one: the page keeps pictures by address and would show the old one.
const dropsOf = new Map<string, number>();
// Drops of whole customers and of everything, for the same reason: a
// customer made again under an old name must not show the old pictures.
const customerDrops = new Map<string, number>();
let allDrops = 0;

// The base address of the library whose thumbnails the host serves, once it
// answered; asked again whenever the library in force changes.
let asked: { library: string; base: Promise<string | null> } | null = null;
let served: { library: string; base: string | null } | null = null;

/** Has the library in force served by address (one bridge call per library); null in the demo. */
export function thumbsServed(): Promise<string | null> {
  const library = libraryDir();
  if (asked?.library !== library) {
    const base = globalThis.Backend.serveThumbs(library).catch(() => null);
    asked = { library, base };
    void base.then((b) => {
      if (asked?.library === library) served = { library, base: b };
    });
  }
  return asked.base;
}

/**
 * The address the design's thumbnail is served at, or null when pictures are
 * not served by address (the demo, or before the host answered). It changes
 * whenever the thumbnail is made again.
 */
export function thumbAddress(customer: string, file: string): string | null {
  if (served === null || served.base === null || served.library !== libraryDir()) return null;
  const f = S.meta[customer]?.files[file];
  const drops = [allDrops, customerDrops.get(customer) ?? 0, dropsOf.get(keyOf(customer, file)) ?? 0].join(".");
  const version = `${f?.size ?? 0}-${f?.modified ?? 0}-${drops}`;
  return `${served.base}${encodeURIComponent(customer)}/${encodeURIComponent(file)}?v=${version}`;
}

function picture(url: string): Promise<LoadedThumb> {
  const img = new Image();
  return new Promise((resolve) => {
    img.onload = img.onerror = () => resolve({ url, img });
    img.src = url;
  });
}

function release(t: LoadedThumb): void {
  if (t.url.startsWith("blob:")) URL.revokeObjectURL(t.url);
}

/** The loaded thumbnail; fails when ".thumbs/<file>" can't be read. */
export async function thumbOf(customer: string, file: string): Promise<LoadedThumb> {
  const key = keyOf(customer, file);
  for (;;) {
    const have = S.thumbs.get(key);
    if (have) return have;
    const drops = dropsOf.get(key) ?? 0;
    await thumbsServed();
    const address = thumbAddress(customer, file);
    const loaded = address
      ? await picture(address)
      : await picture(URL.createObjectURL(new Blob([(await globalThis.Backend.readBytes(thumbPath(customer, file))) as BlobPart], { type: "image/png" })));
    const kept = S.thumbs.get(key);
    if (kept || (dropsOf.get(key) ?? 0) !== drops) {
      // Another load won, or the facts were rewritten while this one read
      // the old file: keep one handle, the current one.
      release(loaded);
      if (kept) return kept;
      continue;
    }
    S.thumbs.set(key, loaded);
    return loaded;
  }
}

export function dropThumb(key: string): void {
  dropsOf.set(key, (dropsOf.get(key) ?? 0) + 1);
  const t = S.thumbs.get(key);
  if (!t) return;
  release(t);
  S.thumbs.delete(key);
}

/** Every thumbnail of one customer, or all of them when none is named. */
export function dropThumbs(customer?: string | null): void {
  if (customer == null) allDrops++;
  else customerDrops.set(customer, (customerDrops.get(customer) ?? 0) + 1);
  const prefix = customer == null ? "" : keyOf(customer, "");
  for (const key of [...S.thumbs.keys()]) if (key.startsWith(prefix)) dropThumb(key);
}
