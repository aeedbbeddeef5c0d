// The library column and the design grid in the demo (in-memory storage):
// customers made, renamed, archived, restored and deleted through the real
// dialogs; PNGs made by code imported through the file chooser.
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

/** Waits for the message line to show text, as an error or not. */
async function says(page: Page, text: string, err = false): Promise<void> {
  await expect.poll(() => page.textContent("#toast")).toBe(text);
  expect(await page.getAttribute("#toast", "class")).toBe(err ? "toast err" : "toast");
}

async function answer(page: Page, text: string | null): Promise<void> {
  await page.waitForSelector("#askField");
  if (text === null) return void (await page.click("#modal [data-act=askCancel]"));
  await page.fill("#askField", text);
  await page.click("#modal button[type=submit]");
}

async function newCustomer(page: Page, name: string): Promise<void> {
  const before = await page.evaluate(() => KorvuApp.S.current);
  await page.click("[data-act=newCustomer]");
  await answer(page, name);
  // Opened once the open customer is no longer the one before and its head is drawn.
  await page.waitForFunction(
    (prev) => KorvuApp.S.current !== null && KorvuApp.S.current !== prev && document.querySelector(".lib-who") !== null,
    before,
  );
}

type Upload = { name: string; mimeType: string; buffer: Buffer };
const png = (name: string, w: number, h: number, dpi?: number): Upload => ({
  name,
  mimeType: "image/png",
  buffer: Buffer.from(makePng({ w, h, dpi, rgba: solid(w, h, [200, 40, 40, 255], 2) })),
});

async function pick(page: Page, files: Upload[]): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("[data-act=addPngs]")]);
  await chooser.setFiles(files);
}

const cardNames = (page: Page) => page.$$eval("#designGrid .dcard .dname", (els) => els.map((e) => e.textContent));
const card = (file: string) => `#designGrid .dcard[data-file="${file}"]`;
const settled = (page: Page) => page.evaluate(() => KorvuApp.factsSettled());
const readFile = (page: Page, path: string) => page.evaluate((p) => Backend.readText(p), path);
const lib = "/Demo Library";

describe("importing designs", () => {
  it("copies PNGs by the file chooser, numbers a taken name, refuses what is not a PNG, and fills the cards in", async () => {
    const page = await open();
    await newCustomer(page, "Acme");
    expect(await page.textContent("#designGrid")).toBe("No designs yet.Click + Add PNG designs, or drop PNG files here.");

    await pick(page, [png("logo.png", 600, 300, 300), png("Logo.PNG", 300, 300, 150), { name: "photo.png", mimeType: "image/png", buffer: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4]) }, { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hi") }]);
    await says(page, "photo.png: not a PNG file", true);
    await page.waitForSelector(card("Logo (2).png"));
    await settled(page);
    // By file name: the space of "Logo (2).png" sorts before the dot of "logo.png".
    expect(await cardNames(page)).toEqual(["Logo (2)", "logo"]);
    const files = await page.evaluate((d) => Backend.listDir(d).then((l) => l.map((e) => e.name).sort()), `${lib}/Customers/Acme`);
    expect(files).toEqual([".designs.json", ".thumbs", "Logo (2).png", "logo.png"]);

    expect(await page.textContent(`${card("logo.png")} .dsize`)).toBe("1.99 × 0.99 in600 × 300 px"); // the trimmed art: 596 × 296 px
    expect(await page.textContent(`${card("logo.png")} .dpi-badge`)).toBe("300 DPI ✓");
    expect(await page.textContent(`${card("Logo (2).png")} .dpi-badge`)).toBe("⚠ 150 DPI — may print soft");
    await page.waitForSelector(`${card("logo.png")} .thumb img`);
    expect(await page.textContent(".cust.on small")).toBe("2 designs");

    await pick(page, [{ name: "b.txt", mimeType: "text/plain", buffer: Buffer.from("x") }]);
    await says(page, "Only PNG files can be added.", true);

    await pick(page, [png("a.png", 60, 60, 300), { name: "c.txt", mimeType: "text/plain", buffer: Buffer.from("x") }]);
    await says(page, "1 design added to Acme.");
    await page.close();
  });

  it("leaves a name free for the next file when a copy fails for another reason than a taken name", async () => {
    const page = await open();
    await newCustomer(page, "Twice");
    const bytes = [...png("logo.png", 40, 40, 300).buffer];
    await page.evaluate(async (b) => {
      const data = new Uint8Array(b);
      await Backend.writeBytes("/Elsewhere/a/logo.png", data);
      await Backend.writeBytes("/Elsewhere/b/logo.png", data);
      Backend.pickPngs = async () => ["/Elsewhere/a/logo.png", "/Elsewhere/b/logo.png"];
      const copy = Backend.copyFile.bind(Backend);
      Backend.copyFile = (from, to) => (from.startsWith("/Elsewhere/a/") ? Promise.reject(new Error(`Can't copy ${from}: device busy`)) : copy(from, to));
    }, bytes);
    await page.click("[data-act=addPngs]");
    await says(page, "logo.png: Can't copy /Elsewhere/a/logo.png: device busy", true);
    await page.waitForSelector(card("logo.png"));
    expect(await cardNames(page)).toEqual(["logo"]);
    await page.close();
  });

  it("shows names holding markup as typed", async () => {
    const page = await open();
    await newCustomer(page, "Tom & Jerry's \"Shop\"");
    expect(await page.textContent(".lib-who")).toBe("Tom & Jerry's Shop");
    await pick(page, [png("<b>bold & 'q'.png", 60, 60, 300)]);
    await page.waitForSelector("#designGrid .dcard");
    expect(await page.textContent("#designGrid .dname")).toBe("<b>bold & 'q'");
    expect(await page.$$("#designGrid .dname b, .cust b")).toHaveLength(0);
    expect(await page.textContent(".cust.on .cname")).toContain("Tom & Jerry's Shop");
    await page.close();
  });
});

describe("print widths", () => {
  it("nudges to 300 or 150 DPI, keeps other resolutions, refuses non-positive widths, and matches presets", async () => {
    const page = await open();
    await newCustomer(page, "Widths");
    await pick(page, [png("wide.png", 3004, 50), png("youth.png", 2704, 60)]);
    await page.waitForSelector(`${card("wide.png")} .setw input`);
    expect(await page.textContent(`${card("wide.png")} .bad`)).toBe("No DPI saved in the file — set its print width");
    const field = `${card("wide.png")} .setw input`;
    const facts = async () => JSON.parse((await readFile(page, `${lib}/Customers/Widths/.designs.json`)) ?? "{}").files;

    for (const [typed, note, dpi] of [
      ["10.2", "Set to 10 in wide (300 DPI). Korvu does not add detail.", 300],
      ["12", "At 12 in this design is 250 DPI. Korvu keeps that resolution and does not add detail.", 250],
      ["0", "Type the width in inches.", 250],
      ["-2", "Type the width in inches.", 250],
    ] as const) {
      await page.fill(field, typed);
      await page.press(field, "Tab");
      await says(page, note, note.startsWith("Type"));
      expect((await facts())["wide.png"].dpiSet, typed).toBe(dpi);
    }
    expect(await page.inputValue(`${card("wide.png")} .wsel`)).toBe("custom");

    await page.selectOption(`${card("youth.png")} .wsel`, "9");
    await expect.poll(async () => (await facts())["youth.png"]?.dpiSet).toBe(300);
    expect(await page.inputValue(`${card("youth.png")} .wsel`)).toBe("9");
    expect(await page.textContent(`${card("youth.png")} .dsize`)).toContain("9 × 0.19 in");
    await page.selectOption(`${card("youth.png")} .wsel`, "");
    await expect.poll(async () => (await facts())["youth.png"]?.dpiSet).toBeUndefined();
    await page.close();
  });

  it("says how art wider than the film goes on, by the layout mode the sheet is planned in", async () => {
    const page = await open();
    await newCustomer(page, "Fit");
    // At 10 DPI: about 24.6 × 9.6 in and 24.6 × 24.6 in of art, on 22 in film with 0.25 in edges.
    await pick(page, [png("long.png", 250, 100, 10), png("huge.png", 250, 250, 10)]);
    await page.waitForSelector(`${card("long.png")} .dadd`);
    await settled(page);
    const turned = "Goes on turned sideways";
    const upright = "Stays upright in this layout, so it is too wide";
    for (const [key, mode, line] of [
      ["2", "rows", upright],
      ["3", "bands", turned],
      ["4", "upright", upright],
      ["1", "tight", turned],
      // A stored mode the plan does not know lays out as tight.
      [null, "Sideways", turned],
    ] as const) {
      await page.click("#designGrid"); // no text field focused, so the keys switch modes
      if (key) await page.keyboard.press(key);
      else {
        await page.evaluate((m) => Object.assign(KorvuApp.S.settings ?? {}, { layoutMode: m }), mode);
        await page.click(`#customerList [data-name="Fit"]`);
        await page.waitForSelector(`${card("long.png")} .dadd`);
      }
      await expect.poll(() => page.evaluate(() => KorvuApp.S.settings?.layoutMode)).toBe(mode);
      await expect.poll(() => page.textContent(`${card("long.png")} div.warn`), { message: mode }).toBe(line);
      expect(await page.textContent(`${card("huge.png")} div.bad`), mode).toBe("Wider than the 22 in sheet");
    }
    await page.close();
  });

  it("keeps typed quantities through re-draws of one card and of the grid", async () => {
    const page = await open();
    await newCustomer(page, "Qty");
    await pick(page, [png("a.png", 90, 90, 300), png("b.png", 90, 90, 300)]);
    await page.waitForSelector(`${card("b.png")} .qty`);
    await settled(page);
    await page.fill(`${card("a.png")} .qty`, "7");
    await page.click(`${card("b.png")} .star-toggle`);
    await page.waitForSelector(`${card("b.png")} .star-toggle.on`);
    expect(await page.isChecked(`${card("b.png")} .check.filler input`)).toBe(false);
    await page.click("#designGrid"); // blur the field
    await page.keyboard.press("2");
    await expect.poll(() => page.evaluate(() => KorvuApp.S.settings?.layoutMode)).toBe("rows");
    expect(await page.inputValue(`${card("a.png")} .qty`)).toBe("7");
    expect(await page.evaluate(() => KorvuApp.S.settings?.fillGaps)).toBe(true);
    await page.close();
  });
});

describe("customers", () => {
  it("files names under the letter strip, sorts digit runs as numbers, and opens a name taken in another case", async () => {
    const page = await open();
    for (const n of ["Shop 10", "shop 2", "Bob", "3M", "Shop 1"]) await newCustomer(page, n);
    // The last customer's row may be drawn just after its opening.
    await expect
      .poll(() => page.$$eval(".cust .cname", (els) => els.map((e) => e.firstChild?.textContent)))
      .toEqual(["3M", "Bob", "Shop 1", "shop 2", "Shop 10"]);
    expect(await page.textContent("#customerCount")).toBe("5");
    const live = await page.$$eval(".az:not(.dim)", (els) => els.map((e) => e.textContent));
    expect(live).toEqual(["All", "B", "S"]);
    expect(await page.getAttribute(".az[data-letter=C]", "disabled")).toBe("");
    await page.click(".az[data-letter=C]", { force: true });
    await page.click(".az[data-letter=B]");
    await expect.poll(() => page.$$eval(".cust", (els) => els.length)).toBe(1);
    await page.click(".az[data-letter=B]");
    await expect.poll(() => page.$$eval(".cust", (els) => els.length)).toBe(5);
    await page.fill("#customerSearch", "zz");
    await expect.poll(() => page.textContent("#customerList")).toBe("No customer matches.");
    await page.fill("#customerSearch", "");

    await page.click("[data-act=newCustomer]");
    await answer(page, "  bob ");
    await says(page, "bob is already there.");
    await expect.poll(() => page.textContent(".lib-who")).toBe("Bob");
    await page.click("[data-act=newCustomer]");
    await answer(page, "//");
    await says(page, "Type a name first.", true);
    await page.close();
  });

  it("renames in letter case only, rewriting the order sheet records that name it", async () => {
    const page = await open();
    await newCustomer(page, "acme");
    await pick(page, [png("logo.png", 60, 60, 300)]);
    await page.waitForSelector(`${card("logo.png")} .dpi-badge`);
    const record = { name: "Order 1", items: [{ customer: "acme", file: "logo.png", qty: 2 }], sheets: [{ pieces: [{ customer: "acme", file: "logo.png" }, { customer: "bob", file: "logo.png" }] }] };
    await page.evaluate(([r, d]) => Promise.all([Backend.writeText(`${d}/Order Sheets/Order 1.json`, JSON.stringify(r)), Backend.writeText(`${d}/Order Sheets/Broken.json`, "[")]), [record, lib] as const);

    await page.click("[data-act=renameCustomer]");
    await answer(page, "Acme");
    await says(page, "Renamed to Acme.");
    const fixed = JSON.parse((await readFile(page, `${lib}/Order Sheets/Order 1.json`))!);
    expect(fixed.items[0].customer).toBe("Acme");
    expect(fixed.sheets[0].pieces.map((p: { customer: string }) => p.customer)).toEqual(["Acme", "bob"]);
    expect(await readFile(page, `${lib}/Order Sheets/Order 1.json`)).toBe(JSON.stringify(fixed, null, 1));
    expect(await readFile(page, `${lib}/Order Sheets/Broken.json`)).toBe("[");

    // A design renamed in letter case only takes its thumbnail, facts and records along.
    await settled(page);
    await page.click(`${card("logo.png")} [data-act=renameDesign]`);
    await answer(page, "Logo.PNG");
    await says(page, "Renamed to Logo.");
    await page.waitForSelector(card("Logo.png"));
    const dir = `${lib}/Customers/Acme`;
    expect(await page.evaluate((d) => Backend.exists(`${d}/.thumbs/Logo.png`), dir)).toBe(true);
    expect(Object.keys(JSON.parse((await readFile(page, `${dir}/.designs.json`))!).files)).toEqual(["Logo.png"]);
    expect(JSON.parse((await readFile(page, `${lib}/Order Sheets/Order 1.json`))!).items[0].file).toBe("Logo.png");
    await page.close();
  });

  it("archives with a free number, restores under a free name, and deletes only after the name is typed", async () => {
    const page = await open();
    await page.evaluate((d) => Promise.all([Backend.makeDir(`${d}/Customers/.archived/Acme`), Backend.makeDir(`${d}/Customers/.archived/Acme (2)`)]), lib);
    await newCustomer(page, "Acme");
    await page.click("[data-act=archiveCustomer]");
    expect(await page.textContent("#modal h2")).toBe("Archive Acme?");
    await page.click("#modal [data-act=confirmOk]");
    await says(page, "Acme archived.");
    expect(await page.evaluate((d) => Backend.exists(`${d}/Customers/.archived/Acme (3)`), lib)).toBe(true);
    expect(await page.textContent("#designGrid")).toBe("Pick a customer on the left, or make a new one.");

    await newCustomer(page, "Acme");
    await page.click("[data-act=showArchived]");
    await page.waitForSelector("#modal .arow");
    expect(await page.$$eval("#modal .arow b", (els) => els.map((e) => e.textContent))).toEqual(["Acme", "Acme (2)", "Acme (3)"]);
    await page.click("#modal [data-act=restoreCustomer][data-name='Acme (3)']");
    await says(page, "Restored Acme (2).");
    expect(await page.textContent(".lib-who")).toBe("Acme (2)");

    await pick(page, [png("one.png", 40, 40, 300)]);
    await page.waitForSelector(card("one.png"));
    await page.click("[data-act=deleteCustomer]");
    expect(await page.textContent("#modal .hint")).toBe(
      "Deletes the folder and all 1 design in it from disk. This cannot be undone — use Archive to just hide them. Saved gang sheets are not changed.",
    );
    await answer(page, "Acm");
    await says(page, "The name did not match — nothing was deleted.", true);
    await page.click("[data-act=deleteCustomer]");
    await answer(page, "  ACME (2) ");
    await says(page, "Acme (2) deleted.");
    expect(await page.evaluate((d) => Backend.exists(`${d}/Customers/Acme (2)`), lib)).toBe(false);
    expect(await page.$$eval(".cust .cname", (els) => els.map((e) => e.firstChild?.textContent))).toEqual(["Acme"]);
    await page.close();
  });

  // Designs still being read when their customer's folder moves or goes: the
  // facts pass must not write its facts or thumbnails back to the old path,
  // which would make the folder again (a customer archived, deleted or renamed
  // would be back in the list).
  it.each([
    ["archived", "Busy archived."],
    ["deleted", "Busy deleted."],
    ["renamed", "Renamed to Calm."],
  ])("leaves no folder behind when the customer is %s while its designs are read", async (action, done) => {
    const page = await open();
    await newCustomer(page, "Busy");
    await holdDesignReads(page);
    await pick(page, Array.from({ length: 12 }, (_, i) => png(`d${i}.png`, 40, 40, 300)));
    await page.waitForSelector(card("d11.png"));
    if (action === "archived") {
      await page.click("[data-act=archiveCustomer]");
      await page.click("#modal [data-act=confirmOk]");
    } else if (action === "deleted") {
      await page.click("[data-act=deleteCustomer]");
      await answer(page, "Busy");
    } else {
      await page.click("[data-act=renameCustomer]");
      await answer(page, "Calm");
    }
    await releaseDesignReads(page);
    await says(page, done);
    await settled(page);
    const customers = await page.evaluate((d) => Backend.listDir(`${d}/Customers`).then((l) => l.map((e) => e.name).sort()), lib);
    expect(customers).toEqual(action === "renamed" ? ["Calm"] : action === "archived" ? [".archived"] : []);
    await page.close();
  });

  it("draws only the newer customer when another is opened before the facts pass ends", async () => {
    const page = await open();
    await newCustomer(page, "A");
    // A's designs are read only once the test lets them through.
    await page.evaluate(() => {
      const inspect = Backend.inspectDesign.bind(Backend);
      const held = { open: (): void => undefined, started: 0, done: 0 };
      const gate = new Promise<void>((r) => (held.open = r));
      Object.assign(globalThis, { held });
      Backend.inspectDesign = (path, thumb) => {
        if (!path.includes("/Customers/A/")) return inspect(path, thumb);
        held.started++;
        return gate.then(() => inspect(path, thumb)).finally(() => held.done++);
      };
    });
    await pick(page, [png("same.png", 600, 300, 300), png("a-only.png", 60, 60, 300)]);
    await page.waitForSelector(card("a-only.png"));
    expect(await page.textContent(`${card("same.png")} .dsize`)).toBe("Reading…");

    await newCustomer(page, "B");
    await pick(page, [png("same.png", 90, 90, 300)]);
    await page.waitForSelector(`${card("same.png")} .dpi-badge`);
    type Held = { held: { open: () => void; started: number; done: number } };
    await page.evaluate(() => (globalThis as unknown as Held).held.open());
    const read = () => page.evaluate(() => ({ ...(globalThis as unknown as Held).held, dirty: KorvuApp.S.metaDirty.A?.size ?? 0 }));
    await expect.poll(async () => ((r) => r.done > 0 && r.done === r.started)(await read())).toBe(true);
    // A's pass stops with the facts it made in memory, unsaved, and draws nothing.
    const a = await read();
    expect(a.dirty).toBe(a.started);
    expect(await page.evaluate(() => KorvuApp.S.current)).toBe("B");
    expect(await cardNames(page)).toEqual(["same"]);
    expect(await page.textContent(`${card("same.png")} .dsize`)).toBe("0.29 × 0.29 in90 × 90 px");
    await page.waitForSelector(`${card("same.png")} .thumb img`);
    await page.close();
  });

  // A design renamed or deleted while it is still being read: the read must
  // not leave facts or a thumbnail under the name that is gone.
  it.each([
    ["deleted", "Deleted d0.png.", "d0.png"],
    ["renamed", "Renamed to e0.", "e0.png"],
  ])("leaves nothing under the old name when a design is %s while it is read", async (action, done, left) => {
    const page = await open();
    await newCustomer(page, "Quick");
    await holdDesignReads(page);
    await pick(page, Array.from({ length: 12 }, (_, i) => png(`d${i}.png`, 40, 40, 300)));
    await page.waitForSelector(card("d11.png"));
    if (action === "deleted") {
      await page.click(`${card("d0.png")} [data-act=deleteDesign]`);
      await page.click("#modal [data-act=confirmOk]");
    } else {
      await page.click(`${card("d0.png")} [data-act=renameDesign]`);
      await answer(page, "e0");
    }
    await releaseDesignReads(page);
    await says(page, done);
    await settled(page);
    const names = (path: string) => page.evaluate((p) => Backend.listDir(p).then((l) => l.map((e) => e.name)), path);
    const dir = `${lib}/Customers/Quick`;
    const facts = Object.keys(JSON.parse((await readFile(page, `${dir}/.designs.json`)) ?? "{}").files);
    const thumbs = await names(`${dir}/.thumbs`);
    for (const list of [facts, thumbs]) {
      expect(list).not.toContain("d0.png");
      if (action === "renamed") expect(list).toContain(left);
    }
    await page.close();
  });

  it("deletes a design after confirming, taking it off the sheet", async () => {
    const page = await open();
    await newCustomer(page, "Del");
    await pick(page, [png("gone.png", 40, 40, 300)]);
    await page.waitForSelector(`${card("gone.png")} .dpi-badge`);
    await page.evaluate(() => KorvuApp.S.sheet.items.push({ customer: "Del", file: "gone.png", qty: 3 }));
    await page.click(`${card("gone.png")} [data-act=deleteDesign]`);
    expect(await page.innerHTML("#modal .modal-text")).toBe(
      "<b>gone.png</b> is deleted from <b>Del</b>'s folder on disk. This can't be undone.<br>It is also taken off the sheet you are building.<br><br>Gang sheets already saved in Order Sheets are not changed.",
    );
    await page.click("#modal [data-act=askCancel]");
    expect(await page.evaluate((d) => Backend.exists(`${d}/Customers/Del/gone.png`), lib)).toBe(true);
    await page.click(`${card("gone.png")} [data-act=deleteDesign]`);
    await page.click("#modal [data-act=confirmOk]");
    await says(page, "Deleted gone.png.");
    expect(await page.evaluate((d) => Backend.listDir(`${d}/Customers/Del/.thumbs`), lib)).toEqual([]);
    expect(await page.evaluate(() => KorvuApp.S.sheet.items)).toEqual([]);
    await page.close();
  });
});

describe("coming back to the window", () => {
  // A stand-in for a stale drawing of the sheet panel: gone once the panel is drawn again.
  const markPanel = (page: Page) => page.evaluate(() => document.getElementById("sheetBody")!.insertAdjacentHTML("beforeend", '<i id="stale"></i>'));
  const focus = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event("focus")));

  it("redraws the sheet when the open customer is unchanged, and opens it again when a design was added on disk", async () => {
    const page = await open();
    await newCustomer(page, "Back");
    await pick(page, [png("a.png", 60, 60, 300)]);
    await page.waitForSelector(`${card("a.png")} .dpi-badge`);
    await settled(page);
    await page.click(`${card("a.png")} [data-act=addToSheet]`);
    await page.fill(`${card("a.png")} .qty`, "4");

    // Nothing differs on disk: the grid stays as it is (the typed quantity
    // with it) and the sheet is redrawn all the same.
    await markPanel(page);
    await focus(page);
    await page.waitForFunction(() => document.getElementById("stale") === null);
    expect(await page.inputValue(`${card("a.png")} .qty`)).toBe("4");

    // A design copied in by the file manager: the customer is opened again.
    const bytes = [...png("b.png", 60, 60, 300).buffer];
    await page.evaluate(([d, b]) => Backend.writeBytes(`${d}/Customers/Back/b.png`, new Uint8Array(b as number[])), [lib, bytes] as const);
    await focus(page);
    await page.waitForSelector(`${card("b.png")} .dpi-badge`);
    expect(await cardNames(page)).toEqual(["a", "b"]);
    await page.close();
  });

  it("finds a design on the sheet gone when the file manager took it out of the open customer", async () => {
    const page = await open();
    await newCustomer(page, "Gone");
    await pick(page, [png("a.png", 60, 60, 300), png("b.png", 60, 60, 300)]);
    await page.waitForSelector(`${card("b.png")} .dpi-badge`);
    await settled(page);
    await page.click(`${card("a.png")} [data-act=addToSheet]`);
    await page.click(`${card("b.png")} [data-act=addToSheet]`);
    await page.waitForSelector("#sheetBody canvas");

    // The customer is opened again for its changed folder; the sheet must be
    // checked against the disk too, or it offers to make a sheet of a file
    // that is no longer there.
    await page.evaluate((d) => Backend.remove(`${d}/Customers/Gone/b.png`, d), lib);
    await focus(page);
    await page.waitForFunction(() => document.querySelectorAll("#designGrid > .dcard").length === 1);
    await expect
      .poll(() => page.evaluate(() => document.querySelector("#sheetBody .problems")?.textContent ?? null))
      .toBe("Gone / b.png: Not found — was it moved or renamed?");
    expect(await page.$$eval("#sheetBody [data-act=createSheet]", (bs) => bs.map((b) => b.hasAttribute("disabled")))).toEqual([true, true]);
    await page.close();
  });
});

describe("a customer of many designs", () => {
  it("draws the cards beyond the first screenfuls with picture and name, and in full as they are scrolled to", async () => {
    const page = await open();
    await newCustomer(page, "Many");
    const bytes = [...png("x.png", 8, 8, 300).buffer];
    await page.evaluate(
      async ([d, b]) => {
        for (let i = 0; i < 70; i++) await Backend.writeBytes(`${d}/Customers/Many/d${String(i).padStart(2, "0")}.png`, new Uint8Array(b as number[]));
      },
      [lib, bytes] as const,
    );
    await page.evaluate(() => window.dispatchEvent(new Event("focus"))); // the refresh opens it again
    await page.waitForSelector(`${card("d00.png")} .dpi-badge`);
    await settled(page);
    // Opened again with its facts current (the first opening drew each card
    // in full as its facts came).
    await newCustomer(page, "Other");
    await page.click('.cust[data-name="Many"]');
    await page.waitForSelector(`${card("d00.png")} .dpi-badge`);
    const last = card("d69.png");
    expect(await page.$$eval("#designGrid > .dcard", (els) => els.length)).toBe(70);
    expect(await page.$(`${last} .qty`)).toBeNull();
    expect(await page.textContent(`${last} .dname`)).toBe("d69");
    await page.locator(last).scrollIntoViewIfNeeded();
    await page.waitForSelector(`${last} .qty`);
    expect(await page.textContent(`${last} .dpi-badge`)).toBe("300 DPI ✓");
    await page.close();
  });
});
