// Making an order sheet in the demo: a design imported by the file chooser,
// put on the sheet, made with the hot folder follow-up; the files in Order
// Sheets and the hot folder, the result dialog, and taking the made copies
// off while copies added meanwhile stay.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { makePng, solid } from "../ui/tests/engine-support";
import { useUiSession } from "./support/session";

const ui = useUiSession();
const lib = "/Demo Library";
const hot = `${lib}/Hot`;

async function open(): Promise<Page> {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  return page;
}

const list = (page: Page, dir: string) => page.evaluate((d) => Backend.listDir(d).then((l) => l.map((e) => e.name).sort()), dir);

/** Starts a creation the way the sheet panel's action cards do. */
async function create(page: Page, then: string): Promise<void> {
  await page.evaluate((t) => {
    const b = document.createElement("button");
    b.id = "makeIt";
    b.dataset.act = "createSheet";
    b.dataset.then = t;
    document.body.append(b);
  }, then);
  await page.click("#makeIt");
  await page.evaluate(() => document.getElementById("makeIt")?.remove());
}

/** A customer "Acme" with one imported design, logo.png, and `qty` copies of it on the sheet. */
async function logoOnSheet(page: Page, qty: number): Promise<void> {
  await page.click("[data-act=newCustomer]");
  await page.waitForSelector("#askField");
  await page.fill("#askField", "Acme");
  await page.click("#modal button[type=submit]");
  await page.waitForFunction(() => KorvuApp.S.current === "Acme");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("[data-act=addPngs]")]);
  await chooser.setFiles([{ name: "logo.png", mimeType: "image/png", buffer: Buffer.from(makePng({ w: 600, h: 300, dpi: 300, rgba: solid(600, 300, [200, 40, 40, 255], 2) })) }]);
  await page.waitForSelector(`#designGrid .dcard[data-file="logo.png"]`);
  await page.evaluate(() => KorvuApp.factsSettled());
  await page.fill(`#designGrid .dcard[data-file="logo.png"] .qty`, String(qty));
  await page.click(`#designGrid .dcard[data-file="logo.png"] [data-act=addToSheet]`);
  await page.waitForFunction(() => KorvuApp.S.sheet.items.length === 1);
}

/** Waits for the result dialog of a creation and gives its follow-up line, or null when it has none. */
async function resultLine(page: Page): Promise<string | null> {
  await page.waitForSelector("#modal .modal-title");
  const line = await page.$("#modal .rline");
  return line ? line.textContent() : null;
}

describe("creating an order sheet", () => {
  it("saves the record and the sheet, sends it to the hot folder, and takes only the made copies off", async () => {
    const page = await open();
    await logoOnSheet(page, 3);
    await page.evaluate((h) => {
      KorvuApp.S.sheet.name = "Order 7";
      if (KorvuApp.S.settings) KorvuApp.S.settings.hotFolder = h;
      return Backend.makeDir(h);
    }, hot);

    await create(page, "hot");
    await page.waitForSelector("#modal .modal-title");
    expect(await page.textContent("#modal .modal-title")).toBe("Gang sheet saved");
    expect(await page.textContent("#modal .success h3")).toBe("✅ 3 transfers on one sheet");
    expect(await page.textContent("#modal .success")).toMatch(/Saved in Order Sheets as Order 7\.png \(\d+(\.\d)? MB\)$/);
    expect(await page.textContent("#modal .rline")).toBe("Sent to the RIP hot folder.");
    // With the hot folder set the foot holds five buttons: they wrap inside the dialog, none is pushed out of sight.
    const outside = await page.$$eval("#modal .modal-foot .btn", (bs) => {
      const box = document.getElementById("modal")!.getBoundingClientRect();
      return bs.filter((b) => b.getBoundingClientRect().left < box.left || b.getBoundingClientRect().right > box.right).map((b) => b.textContent);
    });
    expect(outside).toEqual([]);
    expect(await page.$$eval("#modal canvas", (cs) => cs.map((c) => (c as HTMLCanvasElement).width))).toEqual([300]);
    // The preview is drawn into its own canvas: the film's checkerboard covers its corner.
    const corner = await page.$$eval("#modal canvas[data-rv]", (cs) =>
      cs.map((c) => [c.getAttribute("data-rv"), (c as HTMLCanvasElement).getContext("2d")!.getImageData(0, 0, 1, 1).data[3]]),
    );
    expect(corner).toEqual([["0", 255]]);
    // Its buffer is shown in a box of the size it was drawn for, not squeezed inside a frame.
    const shown = await page.$eval("#modal canvas[data-rv]", (c) => [`${c.clientWidth}px`, `${c.clientHeight}px`, c.style.width, c.style.height]);
    expect(shown.slice(0, 2)).toEqual(shown.slice(2));
    expect(await list(page, `${lib}/Order Sheets`)).toEqual(["Order 7.json", "Order 7.png"]);
    expect(await list(page, hot)).toEqual(["Order 7.png"]);
    const rec = JSON.parse((await page.evaluate((p) => Backend.readText(p), `${lib}/Order Sheets/Order 7.json`)) ?? "null");
    expect(rec).toMatchObject({ name: "Order 7", items: [{ customer: "Acme", file: "logo.png", qty: 3 }] });
    expect(await page.evaluate(() => KorvuApp.S.building)).toBe(false);

    // Two more copies arrived while the sheet was being made: they stay.
    await page.evaluate(() => (KorvuApp.S.sheet.items[0].qty += 2));
    await page.click("#modal [data-act=clearAfter]");
    await page.waitForFunction(() => document.getElementById("modalBack")?.hidden === true);
    expect(await page.evaluate(() => KorvuApp.S.sheet)).toEqual({ items: [{ customer: "Acme", file: "logo.png", qty: 2 }], name: "Order 7" });
    await expect.poll(() => page.evaluate(() => document.querySelector('.cust[data-name="Acme"] small')?.textContent)).toMatch(/ · 2 on sheet$/);

    // The same name again moves on to "-2"; the hot folder keeps both.
    await create(page, "hot");
    await page.waitForSelector("#modal .modal-title");
    expect(await list(page, `${lib}/Order Sheets`)).toEqual(["Order 7-2.json", "Order 7-2.png", "Order 7.json", "Order 7.png"]);
    expect(await list(page, hot)).toEqual(["Order 7-2.png", "Order 7.png"]);
    await page.close();
  });

  it("shows a preview, a caption and small Open and Show buttons for each sheet of a two-sheet order", async () => {
    const page = await open();
    await logoOnSheet(page, 3);
    // Two 2 × 1 in copies across a 5 in film, one row to a 2 in sheet.
    await page.evaluate(() => {
      Object.assign(KorvuApp.S.settings!, { widthIn: 5, lengths: [2], lengthIn: 2, fillGaps: false, hotFolder: "" });
      KorvuApp.S.sheet.name = "Two";
    });
    await create(page, "save");
    expect(await resultLine(page)).toBeNull();
    expect(await page.textContent("#modal .success h3")).toBe("✅ 3 transfers on 2 sheets");
    const captions = await page.$$eval("#modal figcaption", (fs) => fs.map((f) => f.innerHTML));
    expect(captions).toHaveLength(2);
    captions.forEach((c, k) => expect(c).toMatch(new RegExp(`^<b>Sheet ${k + 1} of 2</b> · Two-${k + 1}of2\\.png · 2 in · \\d+% used$`)));
    expect(await page.$$eval("#modal canvas", (cs) => cs.map((c) => (c as HTMLCanvasElement).width))).toEqual([220, 220]);
    const perSheet = await page.$$eval("#modal .rpreview button", (bs) => bs.map((b) => [b.textContent, b.classList.contains("sm"), b.getAttribute("data-sheet")]));
    expect(perSheet).toEqual([
      ["Open", true, "0"],
      ["Show in folder", true, "0"],
      ["Open", true, "1"],
      ["Show in folder", true, "1"],
    ]);
    expect(await page.$$eval("#modal .modal-foot button", (bs) => bs.map((b) => b.textContent))).toEqual([
      "Show in folder",
      "Open all to print",
      "Keep the sheet",
      "Done — take these off the sheet",
    ]);

    // The second sheet's Open hands that sheet alone to the image app (in the demo, a tab of its bytes).
    const second = await page.evaluate(async (dir) => {
      const sizes: number[] = [];
      (globalThis as { openedSizes?: number[] }).openedSizes = sizes;
      URL.createObjectURL = (b: Blob | MediaSource) => (sizes.push((b as Blob).size), "about:blank");
      window.open = () => null;
      return (await Backend.readBytes(`${dir}/Two-2of2.png`)).length;
    }, `${lib}/Order Sheets`);
    await page.click("#modal .rpreview:nth-child(2) [data-act=openSheet]");
    await expect.poll(() => page.evaluate(() => (globalThis as { openedSizes?: number[] }).openedSizes)).toEqual([second]);
    await page.close();
  });

  it("reports a follow-up that failed in the dialog's line and a build that failed in the panel", async () => {
    const page = await open();
    await logoOnSheet(page, 2);

    // Without a hot folder the sheet is saved all the same; the line says why it was not sent.
    await create(page, "hot");
    expect(await resultLine(page)).toBe("Could not send to the hot folder: Set the RIP hot folder in Settings first.");
    expect(await page.$("#modal [data-act=hotSheet]")).toBeNull();
    await page.click("#modal [data-act=closeModal]");
    await page.waitForFunction(() => document.getElementById("modalBack")?.hidden === true);
    expect(await page.evaluate(() => KorvuApp.S.sheet.items)).toEqual([{ customer: "Acme", file: "logo.png", qty: 2 }]);

    // Printing opens each sheet in the image app (in the demo, a new tab of its bytes).
    await page.evaluate(() => {
      URL.createObjectURL = () => "about:blank";
      window.open = () => null;
    });
    await create(page, "print");
    expect(await resultLine(page)).toBe("Opened in your image app — print from there (⌘P / Ctrl+P) at 100% size.");
    await page.click("#modal [data-act=closeModal]");
    await page.waitForFunction(() => document.getElementById("modalBack")?.hidden === true);
    const saved = await list(page, `${lib}/Order Sheets`);
    expect(saved.length).toBe(4);

    // A print file gone from its folder ends the creation: its text stands in the panel, nothing is written.
    await page.evaluate((l) => Backend.remove(`${l}/Customers/Acme/logo.png`, l), lib);
    await create(page, "save");
    await page.waitForFunction(() => KorvuApp.S.buildError !== "" && !KorvuApp.S.building);
    const error = `Can't read ${lib}/Customers/Acme/logo.png`;
    expect(await page.evaluate(() => KorvuApp.S.buildError)).toBe(error);
    await expect.poll(() => page.$$eval("#sheetBody .problems", (ps) => ps.map((p) => p.textContent))).toEqual([error]);
    expect(await page.isHidden("#modalBack")).toBe(true);
    expect(await list(page, `${lib}/Order Sheets`)).toEqual(saved);

    // Clearing the sheet clears the error with it.
    await page.click("#sheetTop [data-act=clearSheet]");
    await page.waitForSelector("#modal [data-act=confirmOk]");
    expect(await page.textContent("#modal .modal-text")).toBe("Takes all 1 design off the sheet. The designs stay in their customer folders.");
    await page.click("#modal [data-act=confirmOk]");
    await page.waitForFunction(() => KorvuApp.S.sheet.items.length === 0 && KorvuApp.S.buildError === "");
    await page.close();
  });
});
