// Loaded thumbnails (S.thumbs, owned here): the picture of ".thumbs/<file>"
// behind a display handle, kept until its design's facts are rewritten or the
// design, its customer or the library goes. A handle holds memory until it is
// released, so every drop revokes it.
import { S } from "./state";
import { customerDir, join, keyOf } from "./util";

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
// dropped meanwhile holds the old picture and must not keep it.
const dropsOf = new Map<string, number>();

function picture(bytes: Uint8Array): Promise<LoadedThumb> {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "image/png" }));
  const img = new Image();
  return new Promise((resolve) => {
    img.onload = img.onerror = () => resolve({ url, img });
    img.src = url;
  });
}

/** The loaded thumbnail; fails when ".thumbs/<file>" can't be read. */
export async function thumbOf(customer: string, file: string): Promise<LoadedThumb> {
  const key = keyOf(customer, file);
  for (;;) {
    const have = S.thumbs.get(key);
    if (have) return have;
    const drops = dropsOf.get(key) ?? 0;
    const bytes = await globalThis.Backend.readBytes(thumbPath(customer, file));
    const loaded = await picture(bytes);
    const kept = S.thumbs.get(key);
    if (kept || (dropsOf.get(key) ?? 0) !== drops) {
      // Another load won, or the facts were rewritten while this one read
      // the old file: keep one handle, the current one.
      URL.revokeObjectURL(loaded.url);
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
  URL.revokeObjectURL(t.url);
  S.thumbs.delete(key);
}

/** Every thumbnail of one customer, or all of them when none is named. */
export function dropThumbs(customer?: string | null): void {
  const prefix = customer == null ? "" : keyOf(customer, "");
  for (const key of [...S.thumbs.keys()]) if (key.startsWith(prefix)) dropThumb(key);
}
