// The workspace spine in the demo (in-memory storage): start-up, the look
// toggles, the layout keys, the question dialogs, views and narrow windows.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useUiSession } from "./support/session";

const ui = useUiSession();

async function open(width = 1440, height = 920): Promise<Page> {
  const page = await ui.browser.newPage({ viewport: { width, height } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  return page;
}

const settingsFile = (page: Page) =>
  page.evaluate(async () => JSON.parse((await Backend.readText("/Config/settings.json")) ?? "{}") as Record<string, unknown>);
const mode = (page: Page) => page.getAttribute(".modebar .mode.on", "data-mode");
const root = (page: Page) =>
  page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.dataset.checker]);

describe("start-up in demo mode", () => {
  it("says it is a demo, makes the library folders in memory and draws the empty columns", async () => {
    const page = await open();
    await page.waitForSelector("#toast:not([hidden])");
    expect(await page.textContent("#toast")).toBe("Demo mode (in a browser): files live in memory only.");
    expect(await page.getAttribute("#toast", "class")).toBe("toast");
    const folders = await page.evaluate(async () => (await Backend.listDir("/Demo Library")).map((e) => [e.name, e.is_dir]));
    expect(folders).toEqual([["Customers", true], ["Order Sheets", true]]);
    expect(await page.textContent("#sizeChip")).toBe("Sheet: 22 in wide · as long as it needs");
    expect(await page.textContent("#designGrid")).toBe("Pick a customer on the left, or make a new one.");
    expect(await page.textContent("#sheetBody")).toContain("The sheet is empty.");
    expect(await page.isHidden("#sheetsView")).toBe(true);
    expect(await page.isHidden("#modalBack")).toBe(true);
    await page.close();
  });
});

describe("start-up failures", () => {
  // Wraps the storage bridge as backend.js publishes it, before the app runs.
  async function openFailing(op: "paths" | "makeDir", text: string): Promise<Page> {
    const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
    await page.addInitScript(
      ([op, text]) => {
        let kept: Record<string, unknown>;
        Object.defineProperty(globalThis, "Backend", {
          configurable: true,
          get: () => kept,
          set(v: Record<string, unknown>) {
            v[op] = () => Promise.reject(new Error(text));
            kept = v;
          },
        });
      },
      [op, text],
    );
    await page.goto(ui.url);
    await page.waitForSelector("html[data-ready='1']");
    return page;
  }

  it.each([
    ["paths", "Can't find the home folder"],
    ["makeDir", "Can't make the folder /Demo Library/Customers: not mounted"],
  ] as const)("a failing %s stops start-up with its text and leaves the buttons working", async (op, text) => {
    const page = await openFailing(op, text);
    await page.waitForSelector("#toast.err:not([hidden])");
    expect(await page.textContent("#toast")).toBe(text);
    expect(await page.textContent("#customerList")).toBe(""); // customers were not listed
    await page.click("#themeBtn");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await page.keyboard.press("2");
    await page.click(".tab[data-view=sheets]");
    await page.waitForSelector("#sheetsView:not([hidden])");
    await page.close();
  });
});

describe("look toggles", () => {
  it("switch the root attributes and button texts and save the choice", async () => {
    const page = await open();
    expect(await root(page)).toEqual(["dark", "dark"]);
    expect(await page.textContent("#themeBtn")).toBe("☀ Light");
    expect(await page.textContent("#checkerBtn")).toBe("▦ Checker: Dark");

    await page.click("#themeBtn");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    expect(await page.textContent("#themeBtn")).toBe("☾ Dark");
    expect(await root(page)).toEqual(["light", "dark"]);
    // The header keeps its dark ground in the light theme.
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".top")!).backgroundColor)).toBe("rgb(11, 17, 32)");

    await page.click("#checkerBtn");
    await page.waitForFunction(() => document.documentElement.dataset.checker === "light");
    expect(await page.textContent("#checkerBtn")).toBe("▦ Checker: Light");
    expect(await root(page)).toEqual(["light", "light"]);
    await expect.poll(() => settingsFile(page)).toMatchObject({ theme: "light", checker: "light" });

    await page.click("#themeBtn");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    expect(await page.textContent("#themeBtn")).toBe("☀ Light");
    await page.close();
  });
});

describe("layout keys 1 to 4", () => {
  it("set the mode and turning, except in text fields, with a dialog open or with a modifier", async () => {
    const page = await open();
    expect(await mode(page)).toBe("tight");

    await page.keyboard.press("2");
    await expect.poll(() => mode(page)).toBe("rows");
    await expect.poll(() => settingsFile(page)).toMatchObject({ layoutMode: "rows", turn: false });
    await page.keyboard.press("3");
    await expect.poll(() => mode(page)).toBe("bands");
    await expect.poll(() => settingsFile(page)).toMatchObject({ layoutMode: "bands", turn: true });

    await page.focus("#customerSearch");
    await page.keyboard.press("4");
    expect(await page.inputValue("#customerSearch")).toBe("4");
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());

    for (const chord of ["Control+4", "Alt+4", "Meta+4"]) await page.keyboard.press(chord);
    await page.evaluate(() => void KorvuApp.confirmBox("Sure?", KorvuApp.html`Really?`));
    await page.keyboard.press("1");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#modalBack", { state: "hidden" });
    expect(await mode(page)).toBe("bands");

    await page.keyboard.press("4");
    await expect.poll(() => mode(page)).toBe("upright");
    expect(await page.evaluate(() => [KorvuApp.S.settings?.layoutMode, KorvuApp.S.settings?.turn])).toEqual(["upright", false]);
    await page.close();
  });
});

describe("question dialogs", () => {
  const ask = (page: Page) =>
    page.evaluate(() => {
      (globalThis as { answer?: Promise<unknown> }).answer = KorvuApp.ask("New customer", "Customer name", "Acme <Inc>", "Create folder", "Makes a folder.");
    });
  const confirm = (page: Page) =>
    page.evaluate(() => {
      (globalThis as { answer?: Promise<unknown> }).answer = KorvuApp.confirmBox("Delete?", KorvuApp.html`Delete <b>${"Acme & Co"}</b>?<br>This can't be undone.`, "Delete");
    });
  const answer = (page: Page) => page.evaluate(() => (globalThis as { answer?: Promise<unknown> }).answer);

  it("ask shows its field focused and selected, and answers the typed text, or null", async () => {
    const page = await open();
    await ask(page);
    expect(await page.textContent("#modal h2")).toBe("New customer");
    expect(await page.inputValue("#askField")).toBe("Acme <Inc>");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("askField");
    expect(await page.evaluate(() => {
      const f = document.getElementById("askField") as HTMLInputElement;
      return [f.selectionStart, f.selectionEnd];
    })).toEqual([0, 10]);
    expect(await page.textContent("#modal button[type=submit]")).toBe("Create folder");
    expect(await page.textContent("#modal .hint")).toBe("Makes a folder.");
    await page.keyboard.type("Bob's Shop");
    await page.keyboard.press("Enter");
    expect(await answer(page)).toBe("Bob's Shop");
    expect(await page.isHidden("#modalBack")).toBe(true);
    expect(await page.innerHTML("#modal")).toBe("");

    await ask(page);
    await page.click("#modal button[type=submit]");
    expect(await answer(page)).toBe("Acme <Inc>");

    await ask(page);
    await page.click("#modal [data-act=askCancel]");
    expect(await answer(page)).toBeNull();

    await ask(page);
    await page.keyboard.press("Escape");
    expect(await answer(page)).toBeNull();
    await page.close();
  });

  it("confirmBox answers true through OK and null through Cancel, Escape and the dark layer", async () => {
    const page = await open();
    await confirm(page);
    expect(await page.innerHTML("#modal .modal-text")).toBe("Delete <b>Acme &amp; Co</b>?<br>This can't be undone.");
    // A click inside the dialog keeps it open.
    await page.click("#modal .modal-text");
    await page.mouse.click(720, 460);
    expect(await page.isVisible("#modalBack")).toBe(true);
    await page.click("#modal [data-act=confirmOk]");
    expect(await answer(page)).toBe(true);

    for (const how of ["cancel", "escape", "layer"]) {
      await confirm(page);
      if (how === "cancel") await page.click("#modal [data-act=askCancel]");
      if (how === "escape") await page.keyboard.press("Escape");
      if (how === "layer") await page.mouse.click(10, 900);
      expect(await answer(page), how).toBeNull();
      expect(await page.isHidden("#modalBack"), how).toBe(true);
    }
    await page.close();
  });

  it("a dialog that replaces a waiting question answers it with null", async () => {
    const page = await open();
    await confirm(page);
    const first = page.evaluate(() => (globalThis as { answer?: Promise<unknown> }).answer);
    await page.evaluate(() => KorvuApp.modal(KorvuApp.raw("<h2>Other</h2>")));
    expect(await first).toBeNull();
    expect(await page.textContent("#modal h2")).toBe("Other");
    await page.keyboard.press("Escape");
    expect(await page.isHidden("#modalBack")).toBe(true);
    await page.close();
  });
});

describe("wiring", () => {
  it("switches views through the tabs", async () => {
    const page = await open();
    await page.click(".tab[data-view=sheets]");
    await page.waitForSelector("#sheetsView:not([hidden])");
    expect(await page.isHidden("#designsView")).toBe(true);
    expect(await page.getAttribute(".tab[data-view=sheets]", "class")).toBe("tab on");
    expect(await page.getAttribute(".tab[data-view=designs]", "class")).toBe("tab");
    await expect.poll(() => page.textContent("#historyList")).toContain("No gang sheets yet.");
    await page.click(".tab[data-view=designs]");
    await page.waitForSelector("#designsView:not([hidden])");
    expect(await page.evaluate(() => KorvuApp.S.view)).toBe("designs");
    await page.close();
  });

  it("presses a design card's add button on Enter in its quantity field, and only there", async () => {
    const page = await open();
    const clicks = await page.evaluate(() => {
      document.getElementById("designGrid")!.innerHTML =
        `<div class="dadd"><input class="qty" id="q1" type="number" value="3"><button type="button" data-act="noop" id="add">Add</button></div>` +
        `<div class="sitem"><input class="qty" id="q2" type="number" value="2"></div>`;
      const add = document.getElementById("add")!;
      add.dataset.act = "addToSheet";
      (globalThis as { clicks?: number }).clicks = 0;
      add.addEventListener("click", () => ((globalThis as { clicks?: number }).clicks! += 1));
      return 0;
    });
    expect(clicks).toBe(0);
    await page.focus("#q1");
    await page.keyboard.press("Enter");
    await page.focus("#q2");
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => (globalThis as { clicks?: number }).clicks)).toBe(1);
    await page.close();
  });

  it("ignores clicks on disabled action elements and reports unwired names", async () => {
    const page = await open();
    await page.evaluate(() => {
      document.getElementById("sheetBody")!.insertAdjacentHTML(
        "beforeend",
        `<div id="off" data-act="toggleTheme" disabled><span id="inner">theme</span></div>`,
      );
    });
    await page.click("#inner");
    await page.waitForTimeout(50);
    expect(await root(page)).toEqual(["dark", "dark"]);
    await page.evaluate(() => document.getElementById("sheetBody")!.insertAdjacentHTML("beforeend", `<button id="typo" data-act="renameCustmer">x</button>`));
    await page.click("#typo");
    await expect.poll(() => page.textContent("#toast.err")).toBe('No click handler is wired for "renameCustmer"');
    await page.close();
  });
});

describe("the sheet save", () => {
  const saved = (page: Page) => page.evaluate(() => Backend.readText("/Config/current-sheet.json"));

  it("waits 400 ms after typing, but is written at once when the page goes away", async () => {
    const page = await open();
    await page.evaluate(() =>
      document.getElementById("sheetBody")!.insertAdjacentHTML("beforeend", `<input id="nm" class="namefield" data-input="sheetName">`),
    );
    await page.fill("#nm", "Rush order");
    await expect.poll(() => saved(page)).toBe('{"items":[],"name":"Rush order"}');

    await page.fill("#nm", "Late change");
    await page.evaluate(() => window.dispatchEvent(new Event("pagehide")));
    expect(await saved(page)).toBe('{"items":[],"name":"Late change"}');
    await page.close();
  });
});

describe("narrow windows", () => {
  it("hide the size chip and the brand's small text at 1000 px and still fit the columns", async () => {
    const wide = await open(1440);
    expect(await wide.isVisible("#sizeChip")).toBe(true);
    expect(await wide.isVisible(".brand-sub")).toBe(true);
    // As it reads on screen, not as written in the markup: no restyling of its letters.
    expect(await wide.innerText(".brand-sub")).toBe("Gang Sheets");
    await wide.close();

    for (const width of [1000, 900]) {
      const page = await open(width, 700);
      expect(await page.isVisible("#sizeChip")).toBe(false);
      expect(await page.isVisible(".brand-sub")).toBe(false);
      const right = await page.evaluate(() => Math.max(...[...document.querySelectorAll(".grid3 > .col")].map((c) => c.getBoundingClientRect().right)));
      expect(right).toBeLessThanOrEqual(width);
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
      const top = await page.evaluate(() => [...document.querySelectorAll(".top > *")].map((c) => c.getBoundingClientRect().right));
      expect(Math.max(...top)).toBeLessThanOrEqual(width);
      // The action cards, RIP button and hot folder path included, stay inside the sheet column.
      await page.evaluate(async () => {
        KorvuApp.S.settings!.hotFolder = "/Demo Library/Hot";
        KorvuApp.S.sheet.items.push({ customer: "Bob", file: "b.png", qty: 1 });
        await KorvuApp.drawPanel();
      });
      const spill = await page.evaluate(() => {
        const col = document.querySelector(".col.sheet")!.getBoundingClientRect().right;
        return [...document.querySelectorAll(".actcard, .actcard .btn")].map((c) => c.getBoundingClientRect().right).filter((r) => r > col);
      });
      expect(spill).toEqual([]);
      await page.close();
    }
  });
});
