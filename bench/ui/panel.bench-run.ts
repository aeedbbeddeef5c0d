// One draw of the sheet panel once its waits are over (paintPanel: the plan
// of the current mode and the three others priced, the panel's markup, and
// every preview drawn from cached thumbnails), in Chromium in demo mode at
// 1440 × 920: 20 designs of four customers with Gap Fillers on, 200 and
// 1,000 copies, as one long sheet and as 120 in sheets. "flushed" also reads
// one pixel of every preview, which makes the canvas finish its drawing;
// "after an edit" turns the item list round by one first, so nothing of the
// draw before can be reused. Prints the median and the spread; asserts
// nothing about time.
import { expect, it } from "vitest";
import { useUiSession } from "../../e2e/support/session";

const ui = useUiSession();

const RUNS = 25;

it("draws the panel for 200 and 1,000 copies of 20 designs", async () => {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  // The designs, their facts and 400 px thumbnails, made once.
  await page.evaluate(async () => {
    const S = KorvuApp.S;
    const customers = ["Acme", "Beta Print", "Corner Cafe", "Delta Team"];
    const profile = { kind: "none" as const, space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" };
    S.meta = {};
    const thumb = async (key: string, w: number, h: number, hue: number): Promise<number> => {
      const s = 400 / Math.max(w, h);
      const c = document.createElement("canvas");
      c.width = Math.max(1, Math.round(w * s));
      c.height = Math.max(1, Math.round(h * s));
      const g = c.getContext("2d")!;
      g.fillStyle = `hsl(${hue} 70% 50%)`;
      g.fillRect(4, 4, c.width - 8, c.height - 8);
      const blob = await new Promise<Blob>((res) => c.toBlob((b) => res(b!), "image/png"));
      const url = URL.createObjectURL(blob);
      const img = new Image();
      await new Promise((res) => ((img.onload = res), (img.src = url)));
      S.thumbs.set(key, { url, img });
      return c.width / w;
    };
    for (let d = 0; d < 20; d++) {
      const customer = customers[d % 4];
      const dpi = d % 4 === 3 ? 150 : 300;
      const w = Math.round((1 + ((d * 7) % 10)) * dpi * (0.8 + (d % 3) * 0.1));
      const h = Math.round((1 + ((d * 3) % 9)) * dpi * 0.9);
      const file = `design-${d}.png`;
      const tscale = await thumb(`${customer} / ${file}`, w, h, d * 18);
      (S.meta[customer] ??= { files: {} }).files[file] = { v: 3, size: 1, modified: 1, w, h, dpi, trim: { x: 0, y: 0, w, h }, profile, tscale };
    }
    S.meta.Shop = { files: {} };
    for (const [i, side] of [
      [0, 150],
      [1, 300],
      [2, 450],
    ]) {
      const tscale = await thumb(`Shop / star-${i}.png`, side, side, 48);
      S.meta.Shop.files[`star-${i}.png`] = { v: 3, size: 1, modified: 1, w: side, h: side, dpi: 300, trim: { x: 0, y: 0, w: side, h: side }, profile, tscale, filler: true, shopFiller: true };
    }
  });

  const rows: string[] = [];
  for (const copies of [200, 1000]) {
    for (const lengthIn of [0, 120]) {
      const r = await page.evaluate(
        ([copies, lengthIn, runs]) => {
          const S = KorvuApp.S;
          S.sheet.items = [];
          for (const [customer, m] of Object.entries(S.meta)) {
            if (customer === "Shop") continue;
            for (const file of Object.keys(m.files)) S.sheet.items.push({ customer, file, qty: copies / 20 });
          }
          Object.assign(S.settings!, { lengthIn, fillGaps: true, fillerMax: 20, layoutMode: "tight" });
          const flush = () => {
            for (const c of document.querySelectorAll<HTMLCanvasElement>("#sheetBody canvas")) c.getContext("2d")!.getImageData(0, 0, 1, 1);
          };
          const time = (f: () => void) => {
            for (let i = 0; i < 3; i++) f();
            const t: number[] = [];
            for (let i = 0; i < runs; i++) {
              const t0 = performance.now();
              f();
              t.push(performance.now() - t0);
            }
            t.sort((a, b) => a - b);
            return { median: t[runs >> 1], min: t[0], max: t[runs - 1] };
          };
          const plan = time(() => KorvuApp.planSheet());
          const draw = time(() => KorvuApp.paintPanel());
          const flushed = time(() => {
            KorvuApp.paintPanel();
            flush();
          });
          // After an edit: the items turned round by one, so every mode is
          // arranged afresh and every preview painted again.
          const edited = time(() => {
            S.sheet.items.push(S.sheet.items.shift()!);
            KorvuApp.paintPanel();
            flush();
          });
          const p = KorvuApp.paintPanel()!;
          return { plan, draw, flushed, edited, problems: p.problems, sheets: p.sheets.length, count: p.count, canvases: document.querySelectorAll("#sheetBody canvas").length };
        },
        [copies, lengthIn, RUNS] as const,
      );
      expect(r.problems).toEqual([]);
      expect(r.count).toBe(copies);
      expect(r.canvases).toBe(r.sheets);
      const f = (t: { median: number; min: number; max: number }) => `${t.median.toFixed(2)} ms (${t.min.toFixed(2)}–${t.max.toFixed(2)})`;
      rows.push(
        `${String(copies).padStart(5)} copies, ${lengthIn ? `${lengthIn} in sheets` : "one long sheet"} (${r.sheets} sheet(s)): ` +
          `plan ${f(r.plan)}; panel draw ${f(r.draw)}; flushed ${f(r.flushed)}; after an edit ${f(r.edited)}`,
      );
    }
  }
  console.log(`\nOne panel draw in Chromium, demo mode, median (min–max) of ${RUNS}:\n${rows.join("\n")}`);
  await page.close();
});
