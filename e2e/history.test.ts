// The Order sheets view in the demo (in-memory storage): records written into
// the memory tree are listed newest first, tidied; the row actions reach the
// files; reorder loads a record onto the sheet, asking before it replaces one.
// With KORVU_SHOTS set to a folder, a screenshot of the list is saved there.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { useUiSession } from "./support/session";

const ui = useUiSession();
const SHOTS = process.env.KORVU_SHOTS;
const ORDERS = "/Demo Library/Order Sheets";

async function open(): Promise<Page> {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  return page;
}

interface SheetSpec {
  file: string;
  lengthIn: number;
  transfers: number;
  fillerCount?: number;
}
const record = (name: string, created: string, sheets: SheetSpec[], items: unknown[]) => ({
  name,
  created,
  dpi: 300,
  depth: 8,
  layoutMode: "tight",
  fillGaps: false,
  fillerCount: sheets.reduce((a, s) => a + (s.fillerCount ?? 0), 0),
  settings: { widthIn: 22, lengthIn: 0 },
  items,
  sheets: sheets.map((s) => ({ widthIn: 22, fillerCount: 0, fillers: [], fill: 60, mb: 1.2, pieces: [], ...s })),
});

/** The shop's Order Sheets folder: three listable records and the files the list must leave out. */
const FILES: Record<string, string> = {
  "Rush order.json": JSON.stringify(
    record(
      "Typed in by hand",
      "2025-03-04T10:00:00.000Z",
      [
        { file: "Rush order-1of2.png", lengthIn: 100, transfers: 30, fillerCount: 4 },
        { file: "Rush order-2of2.png", lengthIn: 20.5, transfers: 3 },
      ],
      [
        { customer: "Bayside Brewing", file: "logo.png", qty: 25 },
        { customer: "Acme Tees", file: "tiger.png", qty: "8" },
        { customer: "Bayside Brewing", file: "hops.png", qty: -2 },
      ],
    ),
    null,
    1,
  ),
  "GS-20250101-090000.json": JSON.stringify(
    record("GS-20250101-090000", "2025-01-01T09:00:00.000Z", [{ file: "GS-20250101-090000.png", lengthIn: 12, transfers: 1 }], [
      { customer: "Acme Tees", file: "tiger.png", qty: 1 },
    ]),
  ),
  "team.JSON": JSON.stringify(
    record("team", "2025-02-10T16:30:00.000Z", [{ file: "team.png", lengthIn: 36.25, transfers: 12 }], [
      { customer: "Lakeside FC", file: "crest.png", qty: "x" },
      { customer: "Lakeside FC", file: "number 9.png", qty: 0 },
    ]),
  ),
  "no sheets.json": JSON.stringify(record("no sheets", "2026-01-01T00:00:00.000Z", [], [])),
  "broken.json": "{not json",
  ".hidden.json": JSON.stringify(record(".hidden", "2026-01-01T00:00:00.000Z", [{ file: "h.png", lengthIn: 1, transfers: 1 }], [])),
  "notes.txt": "not a record",
};

async function writeOrders(page: Page, files: Record<string, string>): Promise<void> {
  await page.evaluate(
    async ([dir, files]) => {
      for (const [name, text] of Object.entries(files)) await Backend.writeText(`${dir}/${name}`, text);
      for (const png of ["Rush order-1of2.png", "Rush order-2of2.png", "team.png", "GS-20250101-090000.png"]) {
        await Backend.writeBytes(`${dir}/${png}`, new Uint8Array([0x89, 0x50, 0x4e, 0x47]));
      }
    },
    [ORDERS, files] as const,
  );
}

async function showHistory(page: Page): Promise<void> {
  await page.click(".tabs .tab[data-view='sheets']");
  await page.waitForFunction(() => !document.getElementById("historyList")?.textContent?.includes("Loading…"));
}

/** Each row as its parts: name, the two lines, the sheet link groups, the buttons. */
const rows = (page: Page) =>
  page.$$eval("#historyList .hrow", (rs) =>
    rs.map((r) => [...r.querySelectorAll(".hname, .hsub, .hcust, .hsheet, .hbtns button")].map((e) => e.textContent)),
  );
const local = (page: Page, iso: string) => page.evaluate((t) => new Date(t).toLocaleString(), iso);

/** Answers the next browser dialog (the demo's stand-in for the file manager) and gives its text. */
const nextAlert = (page: Page): Promise<string> =>
  new Promise((resolve) =>
    page.once("dialog", (d) => {
      resolve(d.message());
      void d.accept();
    }),
  );

async function clickAndToast(page: Page, selector: string): Promise<string | null> {
  await page.evaluate(() => (document.getElementById("toast")!.textContent = ""));
  await page.click(selector);
  await page.waitForFunction(() => document.getElementById("toast")?.textContent !== "");
  return page.textContent("#toast");
}

describe("the order sheets list", () => {
  it("says so when there are no order sheets", async () => {
    const page = await open();
    await showHistory(page);
    expect(await page.textContent("#historyList")).toBe(
      "No gang sheets yet. Sheets you create are saved here, in the library's Order Sheets folder.",
    );
    await page.close();
  });

  it("lists usable records newest first under their file names, tidied, with the hot folder button only when one is set", async () => {
    const page = await open();
    await writeOrders(page, FILES);
    await showHistory(page);
    const [rush, team, gs] = await Promise.all(
      ["2025-03-04T10:00:00.000Z", "2025-02-10T16:30:00.000Z", "2025-01-01T09:00:00.000Z"].map((t) => local(page, t)),
    );
    expect(await rows(page)).toEqual([
      [
        "Rush order",
        `${rush} · 33 transfers · 4 fillers · 2 sheets · 22 × 120.5 in`,
        "Bayside Brewing, Acme Tees",
        "Sheet 1 of 2: Open · Show",
        "Sheet 2 of 2: Open · Show",
        "Open all",
        "Show in folder",
        "Load onto the sheet",
      ],
      ["team", `${team} · 12 transfers · 22 × 36.25 in`, "Lakeside FC", "Open", "Show in folder", "Load onto the sheet"],
      ["GS-20250101-090000", `${gs} · 1 transfer · 22 × 12 in`, "Acme Tees", "Open", "Show in folder", "Load onto the sheet"],
    ]);
    await page.evaluate(() => (KorvuApp.S.settings!.hotFolder = "/RIP/Hot"));
    await showHistory(page);
    expect(await page.$$eval("#historyList .hrow button[data-act='hotSheet']", (b) => b.map((x) => x.textContent))).toEqual([
      "Send to RIP",
      "Send to RIP",
      "Send to RIP",
    ]);
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      await page.mouse.move(700, 900);
      await page.screenshot({ path: join(SHOTS, "ui-history.png") });
      await page.click("[data-act='toggleTheme']");
      await page.mouse.move(700, 900);
      await page.screenshot({ path: join(SHOTS, "ui-history-light.png") });
    }
    await page.close();
  });

  it("keeps Loading… and shows the error when the folder cannot be listed", async () => {
    const page = await open();
    await page.evaluate(() => {
      const list = Backend.listDir.bind(Backend);
      Backend.listDir = (path) => (path.endsWith("/Order Sheets") ? Promise.reject(new Error("Can't list the folder: offline")) : list(path));
    });
    await page.click(".tabs .tab[data-view='sheets']");
    await page.waitForSelector("#toast.err");
    expect(await page.textContent("#toast")).toBe("Can't list the folder: offline");
    expect(await page.textContent("#historyList")).toBe("Loading…");
    await page.close();
  });
});

describe("the row actions", () => {
  it("shows the first sheet, or the one asked for, and sends again to the hot folder without replacing", async () => {
    const page = await open();
    await writeOrders(page, FILES);
    await page.evaluate(async () => {
      KorvuApp.S.settings!.hotFolder = "/RIP/Hot";
      await Backend.makeDir("/RIP/Hot");
    });
    await showHistory(page);
    const rush = ".hrow[data-name='Rush order']";

    let shown = nextAlert(page);
    await page.click(`${rush} .hbtns button[data-act='revealSheet']`);
    expect(await shown).toBe(`In the desktop app this shows ${ORDERS}/Rush order-1of2.png in Finder or File Explorer.`);
    shown = nextAlert(page);
    await page.click(`${rush} .hsheet:nth-child(2) button[data-act='revealSheet']`);
    expect(await shown).toBe(`In the desktop app this shows ${ORDERS}/Rush order-2of2.png in Finder or File Explorer.`);

    // Opening hands the sheet's PNG to the image app: in the demo, a new tab of
    // its bytes. The stand-ins note each opened file's size instead.
    await page.evaluate(async (dir) => {
      await Backend.writeBytes(`${dir}/Rush order-2of2.png`, new Uint8Array(22), false);
      const sizes: number[] = [];
      (globalThis as { openedSizes?: number[] }).openedSizes = sizes;
      URL.createObjectURL = (b: Blob | MediaSource) => (sizes.push((b as Blob).size), "about:blank");
      window.open = () => null;
    }, ORDERS);
    const openedSizes = () => page.evaluate(() => (globalThis as { openedSizes?: number[] }).openedSizes);
    await page.click(`${rush} .hsheet:nth-child(2) button[data-act='openSheet']`);
    await expect.poll(openedSizes).toEqual([22]);
    await page.click(`${rush} .hbtns button[data-act='openSheet']`);
    await expect.poll(openedSizes).toEqual([22, 4, 22]);

    // The message names the record as stored, not its file.
    expect(await clickAndToast(page, `${rush} button[data-act='hotSheet']`)).toBe("Sent Typed in by hand to the RIP hot folder.");
    expect(await clickAndToast(page, `${rush} button[data-act='hotSheet']`)).toBe("Sent Typed in by hand to the RIP hot folder.");
    const hot = await page.evaluate(async () => (await Backend.listDir("/RIP/Hot")).map((e) => e.name).sort());
    expect(hot).toEqual(["Rush order-1of2 (2).png", "Rush order-1of2.png", "Rush order-2of2 (2).png", "Rush order-2of2.png"]);

    // A record gone between listing and clicking fails the action with its message.
    await page.evaluate((dir) => Backend.rename(`${dir}/team.JSON`, `${dir}/gone.json`), ORDERS);
    expect(await clickAndToast(page, ".hrow[data-name='team'] button[data-act='hotSheet']")).toBe(
      "team is no longer in the Order Sheets folder.",
    );
    expect(await page.getAttribute("#toast", "class")).toBe("toast err");
    await page.close();
  });
});

describe("reorder", () => {
  const sheet = (page: Page) => page.evaluate(() => JSON.parse(JSON.stringify(KorvuApp.S.sheet)) as unknown);
  const saved = (page: Page) => page.evaluate(async () => JSON.parse((await Backend.readText("/Config/current-sheet.json")) ?? "null") as unknown);

  it("loads onto an empty sheet without asking, asks before replacing one, and leaves it alone on Cancel", async () => {
    const page = await open();
    await writeOrders(page, FILES);
    await page.evaluate(() => (KorvuApp.S.sheet.name = "Left over"));
    await showHistory(page);

    expect(await clickAndToast(page, ".hrow[data-name='team'] button[data-act='reorderSheet']")).toBe(
      "Loaded team — change quantities, then create it again.",
    );
    const team = {
      items: [
        { customer: "Lakeside FC", file: "crest.png", qty: 1 },
        { customer: "Lakeside FC", file: "number 9.png", qty: 1 },
      ],
      name: "",
    };
    expect(await sheet(page)).toEqual(team);
    expect(await page.isHidden("#sheetsView")).toBe(true);
    expect(await page.isHidden("#modalBack")).toBe(true);
    await expect.poll(() => saved(page)).toEqual(team);

    await showHistory(page);
    await page.click(".hrow[data-name='Rush order'] button[data-act='reorderSheet']");
    await page.waitForSelector("#modal .modal-title");
    expect(await page.textContent("#modal .modal-title")).toBe("Replace the sheet?");
    expect(await page.innerHTML("#modal .modal-text")).toBe("The sheet you are building has 2 designs. Loading <b>Rush order</b> replaces them.");
    expect(await page.textContent("#modal button[data-act='confirmOk']")).toBe("Replace");
    await page.click("#modal button[data-act='askCancel']");
    await page.waitForSelector("#modalBack", { state: "hidden" });
    expect(await sheet(page)).toEqual(team);
    expect(await page.isVisible("#sheetsView")).toBe(true);

    await page.click(".hrow[data-name='Rush order'] button[data-act='reorderSheet']");
    await page.waitForSelector("#modal button[data-act='confirmOk']");
    expect(await clickAndToast(page, "#modal button[data-act='confirmOk']")).toBe(
      "Loaded Rush order — change quantities, then create it again.",
    );
    const rush = {
      items: [
        { customer: "Bayside Brewing", file: "logo.png", qty: 25 },
        { customer: "Acme Tees", file: "tiger.png", qty: 8 },
        { customer: "Bayside Brewing", file: "hops.png", qty: 1 },
      ],
      name: "",
    };
    expect(await sheet(page)).toEqual(rush);
    await expect.poll(() => saved(page)).toEqual(rush);
    expect(await page.isHidden("#modalBack")).toBe(true);
    await page.close();
  });
});
