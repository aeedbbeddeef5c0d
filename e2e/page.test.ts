import { describe, expect, it } from "vitest";
import { useUiSession } from "./support/session";

const ui = useUiSession();

describe("the built interface document", () => {
  it("loads engine, backend and app in order and shows its header", async () => {
    const page = await ui.browser.newPage();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(ui.url);
    await page.waitForSelector("html[data-ready='1']");
    const scripts = await page.evaluate(() =>
      [...document.scripts].map((s) => ({ src: new URL(s.src).pathname, async: s.async, defer: s.defer })));
    expect(scripts).toEqual(["/engine.js", "/backend.js", "/app.js"].map((src) => ({ src, async: false, defer: false })));
    expect(await page.evaluate(() => typeof DureRizeve.crc === "function" && typeof Backend === "object")).toBe(true);
    expect(await page.textContent("header.top .wordmark")).toBe("korvu");
    expect(errors).toEqual([]);
    await page.close();
  });
});
