// The engine in the real page: DureRizeve's heavy members run in the engine
// worker and come back as plain records with Uint8Arrays.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "./support/browser";
import { serveUi } from "./support/server";
import { makePng, solid } from "../ui/tests/engine-support";

let browser: Browser;
let server: Awaited<ReturnType<typeof serveUi>>;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  server = await serveUi();
  browser = await launchChromium();
  page = await browser.newPage();
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(server.url);
  await page.waitForFunction(() => globalThis.DureRizeveReady !== undefined);
  await page.evaluate(() => globalThis.DureRizeveReady);
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const red = [...makePng({ w: 300, h: 600, rgba: solid(300, 600, [200, 10, 10, 255], 5), dpi: 300 })];
const blue = [...makePng({ w: 60, h: 40, rgba: solid(60, 40, [10, 20, 240, 255]) })];

describe("DureRizeve in the page", () => {
  it("publishes every member before the app starts", async () => {
    const members = await page.evaluate(() => Object.keys(DureRizeve).sort());
    expect(members).toEqual(
      [
        "decode", "inspect", "stream", "trimBox", "stripDust", "alphaStats", "FAINT", "HALO_PCT", "pack", "arrange", "layout",
        "layoutRows", "exportDpi", "profile", "profileProblems", "dpiProblem", "mixProblem", "build", "chunk",
        "foldLabel", "labelPx", "filmStats", "savingsCaption", "fillGaps", "freeAround", "fillerBandHint",
        "migrateSettings", "defaultFillGaps", "crc",
      ].sort(),
    );
    expect(await page.evaluate(() => [DureRizeve.FAINT, DureRizeve.exportDpi(), DureRizeve.foldLabel("Zoë")])).toEqual([0.03, 300, "Zoe"]);
  });

  it("decodes a PNG in the worker", async () => {
    const img = await page.evaluate(async (bytes) => {
      const d = await DureRizeve.decode(new Uint8Array(bytes), "red.png");
      return { w: d.w, h: d.h, dpi: d.dpi, isBytes: d.px instanceof Uint8Array, corner: [...d.px.subarray(0, 4)], inside: [...d.px.subarray((5 * d.w + 5) * 4, (5 * d.w + 5) * 4 + 4)], box: DureRizeve.trimBox(d) };
    }, red);
    expect(img).toEqual({ w: 300, h: 600, dpi: 300, isBytes: true, corner: [0, 0, 0, 0], inside: [200, 10, 10, 255], box: { x: 5, y: 5, w: 290, h: 590 } });
    await expect(page.evaluate(() => DureRizeve.decode(new Uint8Array([1, 2]), "x.png"))).rejects.toThrow("x.png: not a PNG file");
  });

  it("builds a two-sheet job in the worker with progress in order, and its PNGs decode", async () => {
    const out = await page.evaluate(
      async ([r, b]) => {
        const steps: string[] = [];
        const result = await DureRizeve.build(
          [
            { itemNumber: "Acme / red.png", bytes: new Uint8Array(r), qty: 2 },
            { itemNumber: "Beta / blue.png", bytes: new Uint8Array(b), dpi: 150 },
          ],
          { widthIn: 2, maxLengthIn: 4.5, layout: "rows", drawCuts: true, onStep: (s) => steps.push(s) },
        );
        const sheets = [];
        for (const s of result.sheets) {
          // The browser's own decoder, and the engine's, both read each sheet.
          const bitmap = await createImageBitmap(new Blob([s.blob as BlobPart], { type: "image/png" }));
          const mine = await DureRizeve.decode(s.blob, "sheet");
          const p = s.pieces[0];
          const at = (p.y * mine.w + p.x) * 4;
          sheets.push({ isBytes: s.blob instanceof Uint8Array, size: [bitmap.width, bitmap.height], decoded: [mine.w, mine.h, mine.dpi], px: [s.widthPx, s.heightPx], pieceColour: [...mine.px.subarray(at, at + 4)], item: p.itemNumber });
        }
        return { steps, depth: result.depth, warnings: result.warnings, sheets };
      },
      [red, blue],
    );
    expect(out.steps).toEqual([
      "Reading Acme / red.png…",
      "Reading Beta / blue.png…",
      "Fitting 3 transfers…",
      "Writing sheet 1 of 2…",
      "Writing sheet 2 of 2…",
    ]);
    expect(out.sheets).toHaveLength(2);
    for (const s of out.sheets) {
      expect(s.isBytes).toBe(true);
      expect(s.size).toEqual(s.px);
      expect(s.decoded).toEqual([...s.px, 300]);
      expect(s.pieceColour).toEqual(s.item.startsWith("Acme") ? [200, 10, 10, 255] : [10, 20, 240, 255]);
    }
  });

  it("hands the designs' bytes over to the worker with dropBytes", async () => {
    const out = await page.evaluate(async (r) => {
      const kept = new Uint8Array(r);
      const given = new Uint8Array(r);
      const designs = [
        { itemNumber: "A / kept.png", bytes: kept as Uint8Array | null },
        { itemNumber: "A / given.png", bytes: given as Uint8Array | null },
      ];
      const first = await DureRizeve.build([designs[0]]);
      const second = await DureRizeve.build([designs[1]], { dropBytes: true });
      return { kept: kept.length, keptField: designs[0].bytes !== null, given: given.byteLength, givenField: designs[1].bytes, same: first.sheets[0].blob.length === second.sheets[0].blob.length };
    }, red);
    expect(out).toEqual({ kept: red.length, keptField: true, given: 0, givenField: null, same: true });
  });

  it("keeps the window running while the worker builds", async () => {
    // Timer callbacks run on the page's thread between the build's progress
    // texts; a build on this thread would let none run until it returned.
    const ticksDuringBuild = await page.evaluate(async (r) => {
      let ticks = 0;
      let running = true;
      const tick = () => {
        ticks++;
        if (running) setTimeout(tick, 0);
      };
      let atFirstStep = -1;
      const done = DureRizeve.build([{ itemNumber: "Acme / red.png", bytes: new Uint8Array(r), qty: 6 }], {
        onStep: () => {
          if (atFirstStep < 0) {
            atFirstStep = ticks;
            setTimeout(tick, 0);
          }
        },
      });
      await done;
      running = false;
      return ticks - atFirstStep;
    }, red);
    expect(ticksDuringBuild).toBeGreaterThan(0);
  });

  it("reports a build failure as the engine's text", async () => {
    await expect(page.evaluate(() => DureRizeve.build([]))).rejects.toThrow("Nothing to put on the sheet.");
    expect(errors).toEqual([]);
  });
});
