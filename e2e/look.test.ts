// What only a browser shows about the look: the wordmark font and the app
// icon load, the tokens switch with the theme, dialogs sit above the layer.
// With KORVU_SHOTS set to a folder, screenshots of both themes are saved
// there for a person to look at.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { useUiSession } from "./support/session";

const ui = useUiSession();
const SHOTS = process.env.KORVU_SHOTS;

async function open(): Promise<Page> {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  return page;
}

async function shot(page: Page, name: string): Promise<void> {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await page.mouse.move(700, 600); // no hover effects in the picture
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

const token = (page: Page, name: string) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

describe("the look", () => {
  it("loads the wordmark font at its weights and the 128 px icon", async () => {
    const page = await open();
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return Promise.all([200, 700, 800].map(async (w) => (await document.fonts.load(`${w} 22px "Korvu Wordmark"`, "korvu")).length));
    });
    expect(fonts).toEqual([1, 1, 1]);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".wordmark")!).fontFamily)).toContain("Korvu Wordmark");
    const icon = await page.evaluate(async () => {
      const img = document.querySelector<HTMLImageElement>(".brand img")!;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight, img.draggable, img.alt];
    });
    expect(icon).toEqual([128, 128, false, ""]);
    await page.close();
  });

  it("swaps the tokens with the theme and the checkerboard pair on its own", async () => {
    const page = await open();
    await page.waitForTimeout(200);
    await shot(page, "ui-dark");
    expect([await token(page, "--bg"), await token(page, "--chk-a")]).toEqual(["#0B1120", "#1E293B"]);
    await page.click("#themeBtn");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    expect([await token(page, "--bg"), await token(page, "--accent"), await token(page, "--chk-a")]).toEqual(["#F1F5F9", "#0891B2", "#1E293B"]);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme)).toBe("light");
    await page.waitForTimeout(4000); // let the demo notice fade before the picture
    await shot(page, "ui-light");
    await page.click("#checkerBtn");
    await page.waitForFunction(() => document.documentElement.dataset.checker === "light");
    expect([await token(page, "--bg"), await token(page, "--chk-a"), await token(page, "--chk-b")]).toEqual(["#F1F5F9", "#E2E8F0", "#F8FAFC"]);
    await page.close();
  });

  it("draws the checkerboard in 16 px squares behind thumbnails and 8 px squares behind sheet items", async () => {
    const page = await open();
    await page.evaluate(() => {
      for (const [cls, top] of [["thumb", 100], ["sthumb", 300]] as const) {
        const d = document.createElement("div");
        d.className = cls;
        d.style.cssText = `position:fixed;left:0;top:${top}px;width:64px;z-index:99`;
        document.body.append(d);
      }
    });
    // The length of the first run of one colour along a row inside each box.
    const runs = [];
    for (const y of [110, 310]) {
      const png = await page.screenshot({ clip: { x: 0, y, width: 64, height: 1 } });
      runs.push(
        await page.evaluate(async (bytes) => {
          const d = await DureRizeve.decode(new Uint8Array(bytes), "row.png");
          const at = (x: number) => [...d.px.slice(x * 4, x * 4 + 3)].join();
          let n = 1;
          while (n < d.w && at(n) === at(0)) n++;
          return n;
        }, [...png]),
      );
    }
    expect(runs).toEqual([16, 8]);
    await page.close();
  });

  it("shows a dialog centred above the dark layer and the message line above both", async () => {
    const page = await open();
    await page.evaluate(() => void KorvuApp.ask("New customer", "Customer name", "", "Create folder", "Makes a folder for their designs in the library."));
    await page.evaluate(() => KorvuApp.toast("Type a name first.", true));
    // Layout sizes, not the rectangle: the opening animation scales it briefly.
    const box = await page.evaluate(() => {
      const m = document.getElementById("modal")!;
      return { left: m.offsetLeft, width: m.offsetWidth };
    });
    expect(box.width).toBe(560);
    expect(Math.abs(box.left - (1440 - box.left - box.width))).toBeLessThanOrEqual(1);
    const z = await page.evaluate(() => [document.getElementById("modalBack")!, document.getElementById("toast")!].map((e) => Number(getComputedStyle(e).zIndex)));
    expect(z[1]).toBeGreaterThan(z[0]);
    expect(await page.evaluate(() => getComputedStyle(document.getElementById("toast")!).backgroundColor)).toBe("rgb(127, 29, 29)");
    await page.waitForTimeout(300);
    await shot(page, "ui-dialog-dark");
    await page.close();
  });
});
