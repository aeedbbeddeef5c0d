// A design's thumbnail, made in the page with its image decoder and a 2-D
// drawing surface: at most THUMB_MAX_SIDE pixels on the longer side, never
// enlarged. The same drawing gives an approximate box around the art, which
// stands in for the exact one when a design is too large to decode for its
// card. Its size rule and box mapping match the host's thumbnails.
import type { PixelBox } from "../backend/types";

export const THUMB_MAX_SIDE = 400;
export const THUMB_TEXTS = { cannotShow: "The image could not be shown" } as const;

export interface Thumb {
  png: Uint8Array;
  /** Around every thumbnail pixel that is not fully clear, in design pixels; null when none is. */
  trim: PixelBox | null;
  /** Thumbnail pixels per design pixel. */
  scale: number;
}

export function thumbSize(W: number, H: number): { tw: number; th: number; s: number } {
  const s = Math.min(1, THUMB_MAX_SIDE / Math.max(W, H));
  return { tw: Math.max(1, Math.round(W * s)), th: Math.max(1, Math.round(H * s)), s };
}

/**
 * The smallest box holding every pixel of a tw × th RGBA drawing whose alpha
 * is not 0, mapped back to the W × H design at scale s; null when there is none.
 */
export function approxTrim(rgba: ArrayLike<number>, tw: number, th: number, W: number, H: number, s: number): PixelBox | null {
  let x0 = tw, y0 = th, x1 = -1, y1 = -1;
  for (let y = 0; y < th; y++)
    for (let x = 0; x < tw; x++) {
      if (rgba[(y * tw + x) * 4 + 3] === 0) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      y1 = y;
    }
  if (x1 < 0) return null;
  const x = Math.max(0, Math.floor(x0 / s));
  const y = Math.max(0, Math.floor(y0 / s));
  return { x, y, w: Math.min(W, Math.ceil((x1 + 1) / s)) - x, h: Math.min(H, Math.ceil((y1 + 1) / s)) - y };
}

type Surface = { canvas: OffscreenCanvas | HTMLCanvasElement; ctx: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D };

function surface(w: number, h: number): Surface {
  const canvas = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(w, h) : Object.assign(document.createElement("canvas"), { width: w, height: h });
  const ctx = canvas.getContext("2d") as Surface["ctx"] | null;
  if (!ctx) throw new Error(THUMB_TEXTS.cannotShow);
  return { canvas, ctx };
}

async function encodePng(canvas: Surface["canvas"]): Promise<Uint8Array> {
  const blob =
    "convertToBlob" in canvas
      ? await canvas.convertToBlob({ type: "image/png" })
      : await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error(THUMB_TEXTS.cannotShow);
  return new Uint8Array(await blob.arrayBuffer());
}

/** Fails with "The image could not be shown" when the decoder refuses the bytes. */
export async function makeThumb(bytes: Uint8Array): Promise<Thumb> {
  let picture: ImageBitmap;
  try {
    picture = await createImageBitmap(new Blob([bytes as BlobPart], { type: "image/png" }));
  } catch {
    throw new Error(THUMB_TEXTS.cannotShow);
  }
  try {
    const W = picture.width, H = picture.height;
    if (!W || !H) throw new Error(THUMB_TEXTS.cannotShow);
    const { tw, th, s } = thumbSize(W, H);
    const { canvas, ctx } = surface(tw, th);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(picture, 0, 0, tw, th);
    const trim = approxTrim(ctx.getImageData(0, 0, tw, th).data, tw, th, W, H, s);
    return { png: await encodePng(canvas), trim, scale: s };
  } finally {
    // The full-size decoded picture is the large part: let it go at once.
    picture.close();
  }
}
