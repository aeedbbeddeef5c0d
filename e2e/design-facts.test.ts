// Design facts in the real page (demo mode, in-memory storage): thumbnails
// drawn with the browser's decoder and canvas, loaded thumbnails and their
// handles, and designs inspected end to end through the engine worker.
import { beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useUiSession } from "./support/session";
import { makePng, solid } from "../ui/tests/engine-support";

const ui = useUiSession();
let page: Page;
const DIR = "/Demo Library/Customers/Acme";

beforeAll(async () => {
  page = await ui.browser.newPage();
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
});

/** A w × h PNG, opaque inside the box and clear around it. */
function boxed(w: number, h: number, box: { x: number; y: number; w: number; h: number }): number[] {
  const px = new Uint8Array(w * h * 4);
  for (let y = box.y; y < box.y + box.h; y++) for (let x = box.x; x < box.x + box.w; x++) px.set([20, 160, 60, 255], (y * w + x) * 4);
  return [...makePng({ w, h, rgba: px, dpi: 300 })];
}

// Runs makeThumb in the page and decodes its PNG again with the browser.
const thumbOfBytes = (bytes: number[]) =>
  page.evaluate(async (b) => {
    try {
      const t = await KorvuApp.facts.makeThumb(new Uint8Array(b));
      const back = await createImageBitmap(new Blob([t.png as BlobPart], { type: "image/png" }));
      const signature = [...t.png.subarray(0, 4)];
      return { size: [back.width, back.height], trim: t.trim, scale: t.scale, signature };
    } catch (e) {
      return { error: (e as Error).message };
    }
  }, bytes);

describe("makeThumb", () => {
  it("fits the longer side in 400 pixels and maps the art's box back to design pixels", async () => {
    const art = { x: 90, y: 45, w: 450, h: 270 };
    const t = await thumbOfBytes(boxed(900, 450, art));
    expect(t).toMatchObject({ size: [400, 200], scale: 400 / 900, signature: [137, 80, 78, 71] });
    // One thumbnail pixel covers 2.25 design pixels; smoothing may spread the art by one.
    const box = t.trim!;
    expect(box.x).toBeLessThanOrEqual(art.x);
    expect(box.y).toBeLessThanOrEqual(art.y);
    expect(box.x + box.w).toBeGreaterThanOrEqual(art.x + art.w);
    expect(box.y + box.h).toBeGreaterThanOrEqual(art.y + art.h);
    expect([box.w - art.w, box.h - art.h].every((d) => d <= 8)).toBe(true);
  });

  it.each([
    ["a small design is never enlarged, and its box is exact", boxed(120, 60, { x: 10, y: 5, w: 100, h: 50 }), { size: [120, 60], scale: 1, trim: { x: 10, y: 5, w: 100, h: 50 } }],
    ["a tall thin design keeps at least one pixel across", boxed(2, 1600, { x: 0, y: 0, w: 2, h: 1600 }), { size: [1, 400], scale: 0.25 }],
    ["a fully transparent design has no box", boxed(50, 50, { x: 0, y: 0, w: 0, h: 0 }), { size: [50, 50], trim: null }],
    ["bytes the browser can't decode", [1, 2, 3], { error: "The image could not be shown" }],
  ])("%s", async (_name, bytes, want) => {
    expect(await thumbOfBytes(bytes)).toMatchObject(want);
  });
});

describe("loaded thumbnails", () => {
  it("are loaded once, kept under the design key, and released when dropped", async () => {
    const out = await page.evaluate(
      async ([dir, png]) => {
        const { facts, S } = KorvuApp;
        await Backend.writeBytes(`${dir}/.thumbs/logo.png`, new Uint8Array(png));
        await Backend.writeBytes(`${dir}/.thumbs/bad.png`, new Uint8Array([1, 2, 3]));
        const t = await facts.thumbOf("Acme", "logo.png");
        const again = await facts.thumbOf("Acme", "logo.png");
        const bad = await facts.thumbOf("Acme", "bad.png");
        const keys = [...S.thumbs.keys()].sort();
        let missing = "";
        await facts.thumbOf("Acme", "none.png").catch((e: Error) => (missing = e.message));
        facts.dropThumbs("Acme");
        const revoked = await fetch(t.url).then(() => false, () => true);
        return { same: t === again, width: t.img.naturalWidth, badWidth: bad.img.width, keys, left: S.thumbs.size, revoked, missing };
      },
      [DIR, boxed(30, 20, { x: 0, y: 0, w: 30, h: 20 })] as const,
    );
    expect(out).toEqual({
      same: true,
      width: 30,
      badWidth: 0,
      keys: ["Acme / bad.png", "Acme / logo.png"],
      left: 0,
      revoked: true,
      missing: `Can't read ${DIR}/.thumbs/none.png`,
    });
  });
});

describe("inspecting designs in the demo", () => {
  it("reads a design through the worker, writes its thumbnail and saves the facts", async () => {
    const out = await page.evaluate(
      async ([dir, small, big]) => {
        const { facts } = KorvuApp;
        await Backend.writeBytes(`${dir}/small.png`, new Uint8Array(small));
        await Backend.writeBytes(`${dir}/big.png`, new Uint8Array(big));
        await Backend.writeBytes(`${dir}/notes.png`, new TextEncoder().encode("not a picture"));
        const entries = (await Backend.listDir(dir)).filter((e) => !e.is_dir).map((e) => ({ file: e.name, size: e.size, modified: e.modified }));
        const seen: string[] = [];
        const result = await facts.ensureInfos("Beta", entries, { onFacts: (e) => seen.push(e.file) });
        const file = JSON.parse((await Backend.readText(`${dir}/.designs.json`))!);
        const thumbs = (await Backend.listDir(`${dir}/.thumbs`)).map((e) => e.name).sort();
        const bigThumb = await createImageBitmap(new Blob([(await Backend.readBytes(`${dir}/.thumbs/big.png`)) as BlobPart]));
        // The stored design is untouched by being read and sent to the worker.
        const kept = (await Backend.readBytes(`${dir}/small.png`)).length;
        return { result, seen: seen.sort(), files: file.files, thumbs, bigThumb: [bigThumb.width, bigThumb.height], kept };
      },
      ["/Demo Library/Customers/Beta", [...makePng({ w: 60, h: 40, rgba: solid(60, 40, [200, 10, 10, 255], 4), dpi: 300 })], boxed(2000, 1000, { x: 500, y: 250, w: 1000, h: 500 })] as const,
    );
    expect(out.result).toEqual({ changed: true, stopped: false });
    expect(out.seen).toEqual(["big.png", "notes.png", "small.png"]);
    expect(out.files["small.png"]).toMatchObject({ v: 3, w: 60, h: 40, dpi: 300, trim: { x: 4, y: 4, w: 52, h: 32 }, exact: true, tscale: 1 });
    expect(out.files["big.png"]).toMatchObject({ w: 2000, h: 1000, tscale: 0.2, exact: true, trim: { x: 500, y: 250, w: 1000, h: 500 } });
    expect(out.files["notes.png"]).toEqual({ v: 3, size: 13, modified: expect.any(Number), error: "not a PNG file" });
    expect(out.thumbs).toEqual(["big.png", "small.png"]);
    expect(out.bigThumb).toEqual([400, 200]);
    expect(out.kept).toBe(out.files["small.png"].size);
  });
});
