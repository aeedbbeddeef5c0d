// One plan of the sheet (the current mode and the three others priced) on
// the page's engine.wasm, in Chromium in demo mode: 20 designs of four
// customers, 200 and 1,000 copies, with Gap Fillers on, once as one long
// sheet and once split over 120 in sheets. Prints the median and the spread
// of repeated plans, and of plans after an edit; asserts nothing about time.
import { readFileSync } from "node:fs";
import { expect, it } from "vitest";
import { useUiSession } from "../../e2e/support/session";

const ui = useUiSession();

declare function benchPanelSheet(copies: number, lengthIn: number): void;

const RUNS = 25;

it("plans 200 and 1,000 copies of 20 designs", async () => {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  await page.evaluate(`${readFileSync(new URL("panel-page.js", import.meta.url), "utf8")}\nbenchPanelDesigns({ thumbs: false });`);
  const rows: string[] = [];
  for (const copies of [200, 1000]) {
    for (const lengthIn of [0, 120]) {
      const r = await page.evaluate(
        ([copies, lengthIn, runs]) => {
          const S = KorvuApp.S;
          benchPanelSheet(copies, lengthIn);
          for (let i = 0; i < 3; i++) KorvuApp.planSheet();
          const times: number[] = [];
          let plan = KorvuApp.planSheet();
          for (let i = 0; i < runs; i++) {
            const t0 = performance.now();
            plan = KorvuApp.planSheet();
            times.push(performance.now() - t0);
          }
          times.sort((a, b) => a - b);
          // After an edit: the items turned round by one first, so no
          // arrangement of a plan before can be given back.
          const edited: number[] = [];
          for (let i = 0; i < runs; i++) {
            S.sheet.items.push(S.sheet.items.shift()!);
            const t0 = performance.now();
            KorvuApp.planSheet();
            edited.push(performance.now() - t0);
          }
          edited.sort((a, b) => a - b);
          return {
            median: times[runs >> 1],
            min: times[0],
            max: times[runs - 1],
            editedMedian: edited[runs >> 1],
            editedMin: edited[0],
            editedMax: edited[runs - 1],
            problems: plan.problems,
            sheets: plan.sheets.length,
            count: plan.count,
            fillers: plan.fillerCount,
          };
        },
        [copies, lengthIn, RUNS] as const,
      );
      expect(r.problems).toEqual([]);
      expect(r.count).toBe(copies);
      rows.push(
        `${String(copies).padStart(5)} copies, ${lengthIn ? `${lengthIn} in sheets` : "one long sheet"}: ` +
          `median ${r.median.toFixed(2)} ms (min ${r.min.toFixed(2)}, max ${r.max.toFixed(2)}) over ${RUNS} plans; ` +
          `after an edit ${r.editedMedian.toFixed(2)} ms (${r.editedMin.toFixed(2)}–${r.editedMax.toFixed(2)}); ` +
          `${r.sheets} sheet(s), ${r.fillers} fillers`,
      );
    }
  }
  console.log(`\nOne plan (four arrangements) in Chromium, demo mode:\n${rows.join("\n")}`);
  await page.close();
});
