// The settings dialog in the demo (in-memory storage): opening it, the
// width list, the folders and their pickers, refusals, saving, and the
// workspace following a new library.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { makePng, solid } from "../ui/tests/engine-support";
import { holdDesignReads, releaseDesignReads } from "./support/design-reads";
import { useUiSession } from "./support/session";

const ui = useUiSession();

async function open(): Promise<Page> {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  return page;
}

/** Opens the dialog after laying the given values over the settings in force. */
async function openSettings(page: Page, settings: Record<string, unknown> = {}): Promise<void> {
  await page.evaluate((s) => Object.assign(KorvuApp.S.settings!, s), settings);
  await page.click(".top-right button:has-text('Settings')");
  await page.waitForSelector("#modal form.settings");
}

const settingsFile = (page: Page) =>
  page.evaluate(async () => JSON.parse((await Backend.readText("/Config/settings.json")) ?? "{}") as Record<string, unknown>);
const inForce = (page: Page) => page.evaluate(() => ({ ...KorvuApp.S.settings }) as Record<string, unknown>);
const toast = async (page: Page) => [await page.textContent("#toast"), await page.getAttribute("#toast", "class")];

async function save(page: Page, expected = "Settings saved."): Promise<void> {
  // A message left from an earlier save must not pass for this one.
  await page.evaluate(() => (document.getElementById("toast")!.textContent = ""));
  await page.click("#modal button[type=submit]");
  await page.waitForFunction((t) => document.getElementById("toast")?.textContent === t, expected);
}

/** Answers the demo's folder picker (a browser prompt) with a path, or cancels it. */
/** Makes a customer through its dialog and waits until it is open. */
async function newCustomer(page: Page, name: string): Promise<void> {
  await page.click("[data-act=newCustomer]");
  await page.waitForSelector("#askField");
  await page.fill("#askField", name);
  await page.click("#modal button[type=submit]");
  await page.waitForFunction((name) => document.querySelector("#designsHead .lib-who")?.textContent === name, name);
}

function answerPicker(page: Page, path: string | null): Promise<string> {
  return new Promise((resolve) =>
    page.once("dialog", (d) => {
      resolve(d.message());
      void (path === null ? d.dismiss() : d.accept(path));
    }),
  );
}

describe("the settings dialog", () => {
  it("opens from the header and the size chip, filled from the settings", async () => {
    const page = await open();
    await openSettings(page, { hotFolder: "", minDpi: 200, drawCuts: true, stripDust: false, lengths: [96, 48] });
    expect(await page.textContent("#modal h2")).toBe("Settings");
    expect(await page.textContent("#libPath")).toBe("/Demo Library");
    expect(await page.textContent("#hotPath")).toBe("Not set");
    expect(await page.inputValue("#setWidthPick")).toBe("22");
    expect(await page.isHidden("#setWidth")).toBe(true);
    expect(await page.inputValue("#setLengths")).toBe("96, 48");
    expect(await page.inputValue("#setMinDpi")).toBe("200");
    expect(await page.isChecked("#setPad")).toBe(true);
    expect(await page.isChecked("#setDust")).toBe(false);
    expect(await page.isChecked("#setCuts")).toBe(true);
    expect(await page.isChecked("#setLabels")).toBe(false);
    expect([await page.inputValue("#setEdge"), await page.inputValue("#setGap")]).toEqual(["0.25", "0.25"]);
    await page.click("#modal [data-act=closeModal]");
    await page.waitForSelector("#modalBack", { state: "hidden" });

    await page.click("#sizeChip");
    await page.waitForSelector("#modal form.settings");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#modalBack", { state: "hidden" });
    await page.close();
  });

  it("shows a stored custom width and hides the field for a listed one, then saves it", async () => {
    const page = await open();
    await openSettings(page, { widthIn: 30, minDpi: 120 });
    expect(await page.inputValue("#setWidthPick")).toBe("custom");
    expect(await page.isVisible("#setWidth")).toBe(true);
    expect(await page.inputValue("#setWidth")).toBe("30");
    // A minimum not in the list shows as the first entry and is saved so.
    expect(await page.inputValue("#setMinDpi")).toBe("100");
    await page.selectOption("#setWidthPick", "24");
    await page.waitForSelector("#setWidth", { state: "hidden" });
    expect(await page.inputValue("#setWidth")).toBe("24");
    await save(page);
    expect(await toast(page)).toEqual(["Settings saved.", "toast"]);
    expect(await page.isHidden("#modalBack")).toBe(true);
    expect(await settingsFile(page)).toMatchObject({ widthIn: 24, minDpi: 100 });
    expect(await page.textContent("#sizeChip")).toBe("Sheet: 24 in wide · as long as it needs");
    expect(await page.textContent(".gang-size")).toBe("24 in wide · roll as long as it needs");
    await page.close();
  });

  it("refuses a bad width or margins with their messages and keeps the dialog open", async () => {
    const page = await open();
    await openSettings(page);
    const before = await settingsFile(page);
    await page.selectOption("#setWidthPick", "custom");
    await page.fill("#setWidth", "");
    await save(page, "The sheet width must be at least 2 inches.");
    expect(await toast(page)).toEqual(["The sheet width must be at least 2 inches.", "toast err"]);
    expect(await page.isVisible("#modal form.settings")).toBe(true);

    await page.selectOption("#setWidthPick", "22");
    await page.fill("#setEdge", "11");
    await save(page, "Check the margins.");
    expect(await toast(page)).toEqual(["Check the margins.", "toast err"]);
    await page.fill("#setEdge", "10.95");
    await save(page);
    expect(await settingsFile(page)).toMatchObject({ ...before, edgeIn: 10.95 });
    await page.close();
  });

  it("refuses a number outside its limits and points the field out", async () => {
    const page = await open();
    await openSettings(page);
    await page.selectOption("#setWidthPick", "custom");
    await page.fill("#setWidth", "150");
    await page.fill("#setGap", "-1");
    await page.click("#modal button[type=submit]");
    // The browser keeps the form from being submitted and focuses the first bad field.
    await page.waitForFunction(() => document.activeElement?.id === "setWidth");
    expect(await page.evaluate(() => [...document.querySelectorAll("#modal input:invalid")].map((e) => e.id))).toEqual(["setWidth", "setGap"]);
    expect(await page.isVisible("#modal form.settings")).toBe(true);
    expect(await inForce(page)).toMatchObject({ widthIn: 22, gapIn: 0.25 });
    await page.close();
  });

  it("stores the lengths as typed and lets go of a chosen length no longer among them", async () => {
    const page = await open();
    await openSettings(page, { lengthIn: 120 });
    await page.fill("#setLengths", "60, 120, 60 ,0, abc, 96");
    await save(page);
    expect(await settingsFile(page)).toMatchObject({ lengths: [60, 120, 96], lengthIn: 120 });

    await openSettings(page);
    await page.fill("#setLengths", "");
    await save(page);
    expect(await settingsFile(page)).toMatchObject({ lengths: [], lengthIn: 0 });
    expect(await page.textContent("#sizeChip")).toBe("Sheet: 22 in wide · as long as it needs");
    await page.close();
  });

  it("chooses and clears the hot folder, which reaches the settings only on Save", async () => {
    const page = await open();
    await openSettings(page, { hotFolder: "/RIP/In" });
    expect(await page.textContent("#hotPath")).toBe("/RIP/In");
    const asked = answerPicker(page, "/RIP/Hot");
    await page.click("#modal [data-act=pickHot]");
    expect(await asked).toBe("Choose the RIP hot folder (a folder path in the demo library)");
    await page.waitForFunction(() => document.getElementById("hotPath")?.textContent === "/RIP/Hot");
    expect(await inForce(page)).toMatchObject({ hotFolder: "/RIP/In" });

    await page.click("#modal [data-act=clearHot]");
    // Handlers run just after the click's delivery.
    await expect.poll(() => page.textContent("#hotPath")).toBe("Not set");
    await save(page);
    expect(await settingsFile(page)).toMatchObject({ hotFolder: "" });
    await page.close();
  });

  it("drops a chosen library on Cancel, and on Save follows the new library", async () => {
    const page = await open();
    // An open customer with facts and a thumbnail, and an item on the sheet.
    await page.evaluate(async () => {
      const S = KorvuApp.S;
      S.current = "Acme";
      S.designs = [{ file: "logo.png", size: 1, modified: 1 }];
      S.meta = { Acme: { files: {} } };
      S.metaDirty = { Acme: new Set(["logo.png"]) };
      S.thumbs.set("Acme / logo.png", { url: "blob:none", img: new Image() } as never);
      S.sheet.items = [{ customer: "Acme", file: "logo.png", qty: 2 }];
    });

    await openSettings(page);
    let asked = answerPicker(page, "/Shared/Library");
    await page.click("#modal [data-act=pickLibrary]");
    expect(await asked).toBe("Choose the library folder (a folder path in the demo library)");
    await page.waitForFunction(() => document.getElementById("libPath")?.textContent === "/Shared/Library");
    await page.click("#modal [data-act=closeModal]");
    expect(await inForce(page)).toMatchObject({ library: "/Demo Library" });

    // Reopened, the dialog starts from the settings again; a cancelled picker changes nothing.
    await openSettings(page);
    expect(await page.textContent("#libPath")).toBe("/Demo Library");
    asked = answerPicker(page, null);
    await page.click("#modal [data-act=pickLibrary]");
    await asked;
    expect(await page.textContent("#libPath")).toBe("/Demo Library");

    asked = answerPicker(page, "/Shared/Library");
    await page.click("#modal [data-act=pickLibrary]");
    await asked;
    await page.waitForFunction(() => document.getElementById("libPath")?.textContent === "/Shared/Library");
    await save(page);
    expect(await settingsFile(page)).toMatchObject({ library: "/Shared/Library" });
    const after = await page.evaluate(async () => {
      const S = KorvuApp.S;
      return {
        current: S.current,
        designs: S.designs.length,
        // The sheet panel looks the sheet's designs up in the new library
        // at once; whatever it loads there holds none of the old facts.
        meta: Object.keys(S.meta).filter((c) => Object.keys(S.meta[c].files).length > 0),
        dirty: Object.keys(S.metaDirty),
        thumbs: S.thumbs.size,
        items: S.sheet.items.length,
        made: (await Backend.listDir("/Shared/Library")).map((e) => e.name),
      };
    });
    expect(after).toEqual({ current: null, designs: 0, meta: [], dirty: [], thumbs: 0, items: 1, made: ["Customers"] });
    expect(await page.textContent("#designGrid")).toBe("Pick a customer on the left, or make a new one.");
    await page.close();
  });

  it("checks the sheet's designs on disk again in a new library, trusting none of the old library's checks", async () => {
    const page = await open();
    await newCustomer(page, "Acme");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("[data-act=addPngs]")]);
    await chooser.setFiles([{ name: "logo.png", mimeType: "image/png", buffer: Buffer.from(makePng({ w: 60, h: 30, dpi: 300, rgba: solid(60, 30, [200, 40, 40, 255], 2) })) }]);
    await page.waitForSelector(`#designGrid .dcard[data-file="logo.png"]`);
    await page.evaluate(() => KorvuApp.factsSettled());
    await page.click(`#designGrid .dcard[data-file="logo.png"] [data-act=addToSheet]`);
    await page.waitForFunction(() => document.querySelector("#sheetBody canvas") !== null);
    // The new library has the customer's facts file but no longer the design.
    await page.evaluate(async () => {
      const facts = await Backend.readText("/Demo Library/Customers/Acme/.designs.json");
      await Backend.makeDir("/Shared/Library/Customers/Acme");
      await Backend.writeText("/Shared/Library/Customers/Acme/.designs.json", facts ?? "");
    });

    await openSettings(page);
    const asked = answerPicker(page, "/Shared/Library");
    await page.click("#modal [data-act=pickLibrary]");
    await asked;
    await page.waitForFunction(() => document.getElementById("libPath")?.textContent === "/Shared/Library");
    await save(page);
    await expect
      .poll(() => page.$$eval("#sheetBody .problems", (ps) => ps.map((p) => p.textContent)))
      .toEqual(["Acme / logo.png: Not found — was it moved or renamed?"]);
    await page.close();
  });

  it("stops reading the old library's designs, so none of their facts land in the new library", async () => {
    const page = await open();
    await newCustomer(page, "Busy");
    // Every design read waits until the test lets it go.
    await holdDesignReads(page);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("[data-act=addPngs]")]);
    await chooser.setFiles(
      Array.from({ length: 12 }, (_, i) => ({ name: `d${i}.png`, mimeType: "image/png", buffer: Buffer.from(makePng({ w: 20, h: 20, dpi: 300, rgba: solid(20, 20, [200, 40, 40, 255], 2) })) })),
    );
    await page.waitForSelector(`#designGrid .dcard[data-file="d11.png"]`);

    await openSettings(page);
    const asked = answerPicker(page, "/Shared/Library");
    await page.click("#modal [data-act=pickLibrary]");
    await asked;
    await page.waitForFunction(() => document.getElementById("libPath")?.textContent === "/Shared/Library");
    await page.click("#modal button[type=submit]");
    await releaseDesignReads(page);
    await page.waitForFunction(() => document.getElementById("toast")?.textContent === "Settings saved.");
    await page.evaluate(() => KorvuApp.factsSettled());
    expect(await page.evaluate(() => Backend.listDir("/Shared/Library/Customers").then((l) => l.map((e) => e.name)))).toEqual([]);
    await page.close();
  });

  it("lets go of the open customer's head and the old customers when the new library can't be reached", async () => {
    const page = await open();
    await newCustomer(page, "Acme");
    // A shared drive that is not mounted: nothing can be made in it.
    await page.evaluate(() => {
      const make = Backend.makeDir.bind(Backend);
      Backend.makeDir = (path) => (path.startsWith("/Offline/") ? Promise.reject(new Error(`Can't make ${path}: not mounted`)) : make(path));
    });

    await openSettings(page);
    const asked = answerPicker(page, "/Offline/Library");
    await page.click("#modal [data-act=pickLibrary]");
    await asked;
    await page.waitForFunction(() => document.getElementById("libPath")?.textContent === "/Offline/Library");
    await save(page, "Can't make /Offline/Library/Customers: not mounted");
    expect(await toast(page)).toEqual(["Can't make /Offline/Library/Customers: not mounted", "toast err"]);
    expect(await settingsFile(page)).toMatchObject({ library: "/Offline/Library" });
    expect(await page.textContent("#designsHead")).toBe("Design Library");
    expect(await page.$$("#designsHead button")).toHaveLength(0);
    expect(await page.textContent("#customerList")).toBe("No customers yet.Click + New to make the first folder.");
    expect(await page.textContent("#customerCount")).toBe("");
    await page.close();
  });

  it("keeps the dialog open and the new values in force when the settings can't be written", async () => {
    const page = await open();
    await page.evaluate(() => {
      const write = Backend.writeText.bind(Backend);
      Backend.writeText = (path, text, newOnly) =>
        path.endsWith("settings.json") ? Promise.reject(new Error("Can't write /Config/settings.json: disk full")) : write(path, text, newOnly);
    });
    await openSettings(page);
    await page.selectOption("#setWidthPick", "13");
    await save(page, "Can't write /Config/settings.json: disk full");
    expect(await toast(page)).toEqual(["Can't write /Config/settings.json: disk full", "toast err"]);
    expect(await page.isVisible("#modal form.settings")).toBe(true);
    expect(await inForce(page)).toMatchObject({ widthIn: 13 });
    await page.close();
  });

  it("follows a new library on the save after one that could not be written", async () => {
    const page = await open();
    await newCustomer(page, "Acme");
    await page.evaluate(() => {
      const write = Backend.writeText.bind(Backend);
      let refuse = true;
      Backend.writeText = (path, text, newOnly) => {
        if (!path.endsWith("settings.json") || !refuse) return write(path, text, newOnly);
        refuse = false;
        return Promise.reject(new Error("Can't write /Config/settings.json: disk full"));
      };
    });

    await openSettings(page);
    const asked = answerPicker(page, "/Shared/Library");
    await page.click("#modal [data-act=pickLibrary]");
    await asked;
    await page.waitForFunction(() => document.getElementById("libPath")?.textContent === "/Shared/Library");
    await save(page, "Can't write /Config/settings.json: disk full");
    expect(await inForce(page)).toMatchObject({ library: "/Shared/Library" });
    // The workspace still shows the old library; the retry must let it go.
    await save(page);
    expect(await settingsFile(page)).toMatchObject({ library: "/Shared/Library" });
    expect(await page.evaluate(() => KorvuApp.S.current)).toBeNull();
    expect(await page.textContent("#customerList")).toBe("No customers yet.Click + New to make the first folder.");
    expect(await page.evaluate(() => Backend.listDir("/Shared/Library").then((l) => l.map((e) => e.name)))).toEqual(["Customers"]);
    await page.close();
  });
});
