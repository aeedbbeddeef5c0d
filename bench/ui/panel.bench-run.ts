// One draw of the sheet panel once its waits are over (paintPanel: the plan
// of the current mode and the three others priced, the panel's markup, and
// every preview drawn from cached thumbnails), in Chromium in demo mode at
// 1440 × 920: 20 designs of four customers with Gap Fillers on, 200 and
// 1,000 copies, as one long sheet and as 120 in sheets. "flushed" also reads
// one pixel of every preview tile, which makes the canvas finish its drawing;
// "after an edit" turns the item list round by one first, so nothing of the
// draw before can be reused. Prints the median and the spread; asserts
// nothing about time.
import { readFileSync } from "node:fs";
import { expect, it } from "vitest";
import { useUiSession } from "../../e2e/support/session";

const ui = useUiSession();
const PAGE_SCRIPT = new URL("panel-page.js", import.meta.url).pathname;

type Spread = { median: number; min: number; max: number };
declare function benchPanelDraws(
  copies: number,
  lengthIn: number,
  runs: number,
): { plan: Spread; draw: Spread; flushed: Spread; edited: Spread; problems: string[]; sheets: number; count: number; previews: number; pixels: string };

const RUNS = 25;

it("draws the panel for 200 and 1,000 copies of 20 designs", async () => {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  // The designs, their facts and 400 px thumbnails, made once.
  await page.evaluate(`${readFileSync(PAGE_SCRIPT, "utf8")}\nbenchPanelDesigns({ thumbs: true });`);

  const rows: string[] = [];
  for (const copies of [200, 1000]) {
    for (const lengthIn of [0, 120]) {
      const r = await page.evaluate(([copies, lengthIn, runs]) => benchPanelDraws(copies, lengthIn, runs), [copies, lengthIn, RUNS] as const);
      expect(r.problems).toEqual([]);
      expect(r.count).toBe(copies);
      expect(r.previews).toBe(r.sheets);
      const f = (t: { median: number; min: number; max: number }) => `${t.median.toFixed(2)} ms (${t.min.toFixed(2)}–${t.max.toFixed(2)})`;
      rows.push(
        `${String(copies).padStart(5)} copies, ${lengthIn ? `${lengthIn} in sheets` : "one long sheet"} (${r.sheets} sheet(s)): ` +
          `plan ${f(r.plan)}; panel draw ${f(r.draw)}; flushed ${f(r.flushed)}; after an edit ${f(r.edited)}; tiles ${r.pixels} px`,
      );
    }
  }
  console.log(`\nOne panel draw in Chromium, demo mode, median (min–max) of ${RUNS}:\n${rows.join("\n")}`);
  await page.close();
});
