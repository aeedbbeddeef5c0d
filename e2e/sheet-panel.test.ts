// The sheet panel in the demo (in-memory storage): real PNGs imported
// through the file chooser, added to the sheet, drawn as previews with
// statistics; modes switched by the keys, the length changed, the sheet
// options refused and taken, Gap Fillers announced, thumbnails arriving late.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { makePng, solid } from "../ui/tests/engine-support";
import { useUiSession } from "./support/session";

const ui = useUiSession();

type Upload = { name: string; mimeType: string; buffer: Buffer };
const png = (name: string, w: number, h: number, rgb: [number, number, number]): Upload => ({
  name,
  mimeType: "image/png",
  buffer: Buffer.from(makePng({ w, h, dpi: 300, rgba: solid(w, h, [...rgb, 255], 2) })),
});
const card = (file: string) => `#designGrid .dcard[data-file="${file}"]`;

async function open(): Promise<Page> {
  const page = await ui.browser.newPage({ viewport: { width: 1440, height: 920 } });
  await page.goto(ui.url);
  await page.waitForSelector("html[data-ready='1']");
  return page;
}

async function says(page: Page, text: string, kind = "toast"): Promise<void> {
  await expect.poll(() => page.textContent("#toast")).toBe(text);
  expect(await page.getAttribute("#toast", "class")).toBe(kind);
}

/** A customer with designs imported through the file chooser, their facts settled. */
async function customerWith(page: Page, name: string, files: Upload[]): Promise<void> {
  await page.click("[data-act=newCustomer]");
  await page.waitForSelector("#askField");
  await page.fill("#askField", name);
  await page.click("#modal button[type=submit]");
  await page.waitForFunction((n) => KorvuApp.S.current === n && document.querySelector(".lib-who") !== null, name);
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("[data-act=addPngs]")]);
  await chooser.setFiles(files);
  await page.waitForSelector(card(files[files.length - 1].name));
  await page.evaluate(() => KorvuApp.factsSettled());
}

async function add(page: Page, file: string, qty: number): Promise<void> {
  await page.fill(`${card(file)} .qty`, String(qty));
  await page.click(`${card(file)} [data-act=addToSheet]`);
}

/** Pixels of a preview near the given colour, counted in the buffers of its tiles. */
function pixelsLike(page: Page, n: number, rgb: [number, number, number]): Promise<number> {
  return page.evaluate(
    ([n, rgb]) => {
      const view = document.querySelector(`#sheetBody .sheetview[data-sheet="${n}"]`);
      if (!view) return -1;
      let count = 0;
      for (const c of view.querySelectorAll("canvas")) {
        const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - rgb[0]) + Math.abs(d[i + 1] - rgb[1]) + Math.abs(d[i + 2] - rgb[2]) < 30) count++;
      }
      return count;
    },
    [n, rgb] as const,
  );
}

const texts = (page: Page, sel: string) => page.$$eval(sel, (els) => els.map((e) => (e.textContent ?? "").replace(/\s+/g, " ").trim()));
const RED: [number, number, number] = [200, 40, 40];

describe("the sheet panel", () => {
  it("shows the empty sheet with its head, fill row and options", async () => {
    const page = await open();
    expect(await page.textContent(".gang-size")).toBe("22 in wide · roll as long as it needs");
    expect(await page.textContent(".usedcap")).toBe("Add designs to see film used");
    expect(await page.textContent("#sheetBody .empty")).toBe(
      "The sheet is empty.Pick a customer, set a quantity and click Add to sheet. Designs from any customers can share one sheet.",
    );
    expect(await texts(page, ".lenpick option")).toEqual(["As long as it needs", "60 in full", "120 in full"]);
    expect(await page.$$eval("#sheetBody details.more label", (els) => els.map((e) => e.textContent?.trim()))).toEqual([
      "Film cost per foot $",
      "Max fillers per sheet",
      "Trim empty edges",
    ]);
    expect(await page.$("#sheetBody canvas")).toBeNull();
    await page.close();
  });

  it("adds designs, draws previews and statistics, switches modes by key and changes the length", async () => {
    const page = await open();
    await customerWith(page, "Acme", [png("logo.png", 1500, 900, RED), png("badge.png", 600, 600, [40, 160, 60])]);
    await add(page, "logo.png", 3);
    await add(page, "badge.png", 4);
    await page.waitForSelector("#sheetBody .sheetview[data-sheet='0'] canvas");
    await expect.poll(() => pixelsLike(page, 0, RED)).toBeGreaterThan(500);

    expect(await texts(page, ".sitem .stext")).toEqual(["logo Acme · 4.99 × 2.99 in", "badge Acme · 1.99 × 1.99 in"]);
    expect(await page.$$eval(".sitem .qty", (els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(["3", "4"]);
    expect(await texts(page, ".scard .stitle")).toEqual(["Sheet used", "Film cost", "Film saved this sheet"]);
    expect(await page.textContent(".scard:nth-child(2) .sline")).toBe("$1.20 / ft");
    expect(await page.textContent(".preflight")).toBe("Preflight✓Resolution checked at print size");
    // One sheet as long as it needs: no caption; the preview fills the body, its tiles at the screen's ratio.
    expect(await page.$("#sheetBody figcaption")).toBeNull();
    const size = await page.evaluate(() => {
      const view = document.querySelector<HTMLElement>("#sheetBody .sheetview")!;
      const c = view.querySelector("canvas")!;
      const body = document.getElementById("sheetBody")!;
      const cs = getComputedStyle(body);
      return {
        css: view.style.width,
        cssH: view.style.height,
        tile: c.getBoundingClientRect().width,
        buf: c.width,
        inner: body.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight),
        ratio: devicePixelRatio,
        // The box the tiles are painted into: a frame drawn as a border
        // would take its width out of it and squeeze the picture.
        shown: [`${view.clientWidth}px`, `${view.clientHeight}px`],
      };
    });
    expect(size.css).toBe(`${Math.floor(size.inner)}px`);
    expect(size.tile).toBe(Math.floor(size.inner));
    expect(size.buf).toBe(Math.round(Math.floor(size.inner) * size.ratio));
    expect(size.shown).toEqual([size.css, size.cssH]);
    const createOff = await page.$$eval("#sheetBody [data-act=createSheet]", (els) => els.map((e) => e.hasAttribute("disabled")));
    expect(createOff).toEqual([false, false]);

    // Keys 1 to 4 pick the modes; the Details costs follow.
    await page.click("#sheetBody details.more summary");
    await page.keyboard.press("3");
    await expect.poll(() => page.textContent(".mode.on")).toBe("Group by customer");
    await expect.poll(() => page.textContent(".mcost.on span")).toBe("Group by customer");
    expect(await page.$$eval(".mcost", (els) => els.length)).toBe(4);
    await page.keyboard.press("4");
    await expect.poll(() => page.textContent(".mcost.on span")).toBe("Upright");
    expect(await page.evaluate(() => [KorvuApp.S.settings!.layoutMode, KorvuApp.S.settings!.turn])).toEqual(["upright", false]);
    // The Details section stays open through redraws.
    expect(await page.getAttribute("#sheetBody details.more", "open")).toBe("");

    // A fixed length pads the sheet: the caption shows it.
    await page.selectOption(".lenpick", "60");
    await expect.poll(() => page.textContent(".gang-size")).toBe("22 in wide · 60 in roll");
    expect(await page.textContent("#sizeChip")).toBe("Sheet: 22 in wide · 60 in long");
    await expect.poll(() => page.textContent("#sheetBody figcaption")).toBe("60 in");
    expect(await page.evaluate(() => KorvuApp.S.settings!.lengthIn)).toBe(60);

    // The quantity in the list changes the plan; 0 puts the old one back.
    await page.fill(".sitem:nth-child(2) .qty", "0");
    await page.press(".sitem:nth-child(2) .qty", "Tab");
    await expect.poll(() => page.$eval(".sitem:nth-child(2) .qty", (e) => (e as HTMLInputElement).value)).toBe("4");
    await page.fill(".sitem:nth-child(2) .qty", "9");
    await page.press(".sitem:nth-child(2) .qty", "Tab");
    await expect.poll(() => page.textContent(".more-body .dline:last-of-type")).toMatch(/^12 transfers/);
    await page.close();
  });

  it("refuses bad sheet options with their messages and stores good ones", async () => {
    const page = await open();
    await page.click("#sheetBody details.more summary");
    const cost = "#sheetBody [data-change=filmCost]";
    for (const [typed, msg] of [
      ["abc", "Film cost has to be between $0.10 and $50 a foot."],
      ["-1", "Film cost can't be negative."],
    ]) {
      await page.fill(cost, "");
      await page.type(cost, typed);
      await page.press(cost, "Tab");
      await says(page, msg, "toast err");
      await expect.poll(() => page.$eval(cost, (e) => (e as HTMLInputElement).value)).toBe("1.20");
    }
    await page.fill(cost, "0.1");
    await page.press(cost, "Tab");
    await expect.poll(() => page.evaluate(() => KorvuApp.S.settings!.filmCostPerFt)).toBe("0.10");
    const max = "#sheetBody [data-change=fillerMax]";
    await page.fill(max, "900");
    await page.press(max, "Tab");
    await expect.poll(() => page.evaluate(() => KorvuApp.S.settings!.fillerMax)).toBe(500);
    await page.fill(max, "-3");
    await page.press(max, "Tab");
    await says(page, "Max fillers can't be negative.", "toast err");
    await page.uncheck("#sheetBody [data-change=optTrim]");
    await expect.poll(() => page.evaluate(() => KorvuApp.S.settings!.trim)).toBe(false);
    await page.close();
  });

  it("announces Gap Fillers placed when switched on, never when switched off, and draws thumbnails that arrive late", async () => {
    const page = await open();
    await customerWith(page, "Acme", [png("logo.png", 1500, 900, RED), png("dot.png", 300, 300, [40, 60, 220])]);
    await page.click(`${card("dot.png")} .star-toggle`);
    await page.waitForSelector(`${card("dot.png")} .star-toggle.on`);
    await add(page, "logo.png", 2);
    await page.waitForSelector("#sheetBody canvas");
    await page.click("[data-act=toggleFill]");
    await expect.poll(() => page.getAttribute(".fillbtn", "aria-pressed")).toBe("false");
    await page.click("[data-act=toggleFill]");
    await expect.poll(() => page.textContent("#toast")).toMatch(/^Packed \d+ gap fillers? into empty film$/);
    expect(await page.getAttribute("#toast", "class")).toBe("toast ok");
    await page.click("#sheetBody details.more summary");
    await expect.poll(() => page.textContent(".more-body")).toMatch(/Fillers placed: dot × \d+/);

    // Another customer open: Acme's thumbnails are gone from the cache, and
    // the panel shows cyan blocks until it has fetched them again.
    await page.evaluate(() => KorvuApp.facts.dropThumbs("Acme"));
    await page.keyboard.press("2");
    await expect.poll(() => pixelsLike(page, 0, RED)).toBeGreaterThan(500);
    expect(await page.evaluate(() => KorvuApp.S.thumbs.has("Acme / logo.png"))).toBe(true);
    await page.close();
  });

  it("leaves the list image empty and draws a placeholder when a thumbnail can't be decoded", async () => {
    const page = await open();
    await customerWith(page, "Acme", [png("logo.png", 600, 600, RED)]);
    await add(page, "logo.png", 1);
    await expect.poll(() => pixelsLike(page, 0, RED)).toBeGreaterThan(500);
    expect(await page.$(".sitem .sthumb img")).not.toBeNull();
    // The thumbnail file turns into something that is not a picture.
    await page.evaluate(async () => {
      const S = KorvuApp.S;
      const path = `${S.settings!.library || S.paths!.defaultLibrary}/Customers/Acme/.thumbs/logo.png`;
      await Backend.writeBytes(path, new TextEncoder().encode("not a png"));
      KorvuApp.facts.dropThumbs("Acme");
      await KorvuApp.drawPanel();
    });
    expect(await page.evaluate(() => KorvuApp.S.thumbs.get("Acme / logo.png")?.img.width)).toBe(0);
    await page.evaluate(() => KorvuApp.drawPanel());
    expect(await page.$(".sitem .sthumb img")).toBeNull();
    expect(await pixelsLike(page, 0, RED)).toBe(0);
    await page.close();
  });

  it("keeps each customer's count of copies on the sheet current through every change of the sheet", async () => {
    const page = await open();
    await customerWith(page, "Acme", [png("logo.png", 600, 600, RED)]);
    await customerWith(page, "Bolt", [png("tee.png", 600, 600, [40, 160, 60])]);
    const rows = () => texts(page, ".cust .cname small");
    const steps: [string, () => Promise<unknown>, string[]][] = [
      ["added", () => add(page, "tee.png", 3), ["1 design", "1 design · 3 on sheet"]],
      ["added to", () => add(page, "tee.png", 2), ["1 design", "1 design · 5 on sheet"]],
      ["typed in the list", () => page.fill(".sitem .qty", "7").then(() => page.press(".sitem .qty", "Tab")), ["1 design", "1 design · 7 on sheet"]],
      ["taken off", () => page.click(".sitem [data-act=removeItem]"), ["1 design", "1 design"]],
      ["added again", () => add(page, "tee.png", 1), ["1 design", "1 design · 1 on sheet"]],
      ["cleared", () => page.click("[data-act=clearSheet]").then(() => page.click("#modal [data-act=confirmOk]")), ["1 design", "1 design"]],
    ];
    for (const [, step, expected] of steps) {
      await step();
      await expect.poll(rows).toEqual(expected);
    }
    await page.close();
  });

  it("blocks the sheet on a missing design, and draws only the newest of overlapping draws", async () => {
    const page = await open();
    await customerWith(page, "Acme", [png("logo.png", 600, 600, RED)]);
    await add(page, "logo.png", 2);
    await page.waitForSelector("#sheetBody canvas");
    const r = await page.evaluate(async () => {
      const S = KorvuApp.S;
      S.sheet.items.push({ customer: "Ghost", file: "x.png", qty: 1 });
      // The first listing (the older draw's) answers late.
      const listDir = Backend.listDir.bind(Backend);
      let late = true;
      Backend.listDir = async (path: string) => {
        if (late) {
          late = false;
          await new Promise((res) => setTimeout(res, 400));
        }
        return listDir(path);
      };
      const body = document.getElementById("sheetBody")!;
      let writes = 0;
      const seen = new MutationObserver((records) => (writes += records.filter((m) => m.target === body).length));
      seen.observe(body, { childList: true });
      const older = KorvuApp.drawPanel();
      const newer = KorvuApp.drawPanel();
      await newer;
      const afterNewer = writes;
      // Parts of the panel that come out the same are not written again, so
      // the older draw is given something to write if it were to draw.
      const name = S.sheet.name;
      S.sheet.name = "changed after the newer draw";
      await older;
      await new Promise((res) => setTimeout(res, 50));
      seen.disconnect();
      S.sheet.name = name;
      Backend.listDir = listDir;
      return { afterNewer, writes };
    });
    expect(r.afterNewer).toBeGreaterThan(0);
    expect(r.writes).toBe(r.afterNewer);
    expect(await page.textContent("#sheetBody .problems")).toBe("Ghost / x.png: Not found — was it moved or renamed?");
    expect(await page.$("#sheetBody canvas")).toBeNull();
    expect(await page.$("#sheetBody .statcards")).toBeNull();
    expect(await texts(page, ".sitem .stext")).toEqual(["logo Acme · 1.99 × 1.99 in", "x Ghost"]);
    expect(await page.$$eval("#sheetBody [data-act=createSheet]", (els) => els.map((e) => e.hasAttribute("disabled")))).toEqual([true, true]);
    expect(await page.textContent(".usedcap")).toBe("Add designs to see film used");
    await page.close();
  });

  it("keeps what did not change, and paints a long preview as it scrolls in, as one whole painting would", async () => {
    const page = await open();
    await customerWith(page, "Acme", [png("logo.png", 1500, 900, RED), png("badge.png", 600, 600, [40, 160, 60])]);
    await add(page, "logo.png", 200);
    await add(page, "badge.png", 100);
    await page.waitForSelector("#sheetBody .sheetview[data-sheet='0'] canvas");
    await expect.poll(() => pixelsLike(page, 0, RED)).toBeGreaterThan(500);

    const r = await page.evaluate(async () => {
      const body = document.getElementById("sheetBody")!;
      const view = () => body.querySelector<HTMLElement>(".sheetview[data-sheet='0']")!;
      const tiles = () => [...view().querySelectorAll("canvas")];
      const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
      /** Tiles unlike the rows of one whole painting of the planned sheet at their band, and the rows they cover. */
      const unlikeWhole = () => {
        const whole = document.createElement("canvas");
        KorvuApp.drawSheet(whole, KorvuApp.planSheet().sheets[0], parseFloat(view().style.width));
        const g = whole.getContext("2d")!;
        let differ = 0;
        let rows = 0;
        for (const t of tiles()) {
          const d = t.getContext("2d")!.getImageData(0, 0, t.width, t.height).data;
          const ref = g.getImageData(0, Number(t.dataset.band) * 256, whole.width, t.height).data;
          if (t.width !== whole.width || ref.some((v, i) => v !== d[i])) differ++;
          rows += t.height;
        }
        return { differ, rows, wholeRows: whole.height };
      };

      // A draw that changes nothing keeps the preview, its tiles and the list's pictures.
      const before = { view: view(), tiles: tiles(), img: body.querySelector(".sitem img") };
      const field = body.querySelector<HTMLInputElement>(".sitem .qty")!;
      field.value = "7";
      KorvuApp.paintPanel();
      const kept = {
        view: view() === before.view,
        tiles: tiles().length === before.tiles.length && tiles().every((t, i) => t === before.tiles[i]),
        img: body.querySelector(".sitem img") === before.img,
        qty: body.querySelector<HTMLInputElement>(".sitem .qty")!.value,
      };

      // Far below the view nothing is made yet; scrolled through, all of it is.
      const bands = Math.ceil(unlikeWhole().wholeRows / 256);
      const tall = view().getBoundingClientRect().height > 2 * body.clientHeight;
      const tilesBefore = tiles().length;
      for (let y = 0; y <= body.scrollHeight; y += 200) {
        body.scrollTop = y;
        await frame();
      }
      const scrolled = { tiles: tiles().length, ...unlikeWhole() };

      // An edit repaints the bands in view and drops the rest: no tile keeps pixels of the sheet before.
      body.scrollTop = 0;
      await frame();
      KorvuApp.S.sheet.items[1].qty = 60;
      KorvuApp.paintPanel();
      const edited = { tiles: tiles().length, ...unlikeWhole() };
      // The band below the view follows once the frame is out.
      await frame();
      await new Promise((res) => setTimeout(res, 0));
      const ahead = { tiles: tiles().length, ...unlikeWhole() };
      return { kept, tall, bands, tilesBefore, scrolled, edited, ahead };
    });
    expect(r.kept).toEqual({ view: true, tiles: true, img: true, qty: "200" });
    expect(r.tall).toBe(true);
    expect(r.tilesBefore).toBeGreaterThan(0);
    expect(r.tilesBefore).toBeLessThan(r.bands);
    expect(r.scrolled).toEqual({ tiles: r.bands, differ: 0, rows: r.scrolled.wholeRows, wholeRows: r.scrolled.wholeRows });
    expect(r.edited.differ).toBe(0);
    expect(r.edited.tiles).toBeGreaterThan(0);
    expect(r.edited.tiles).toBeLessThan(r.tilesBefore);
    expect(r.ahead.differ).toBe(0);
    expect(r.ahead.tiles).toBe(r.edited.tiles + 1);
    await page.close();
  });

  it("moves and renumbers the list's rows when items move, and remakes only the rows that changed", async () => {
    const page = await open();
    const files = ["a.png", "b.png", "c.png", "d.png"];
    await customerWith(page, "Acme", files.map((f, i) => png(f, 300, 300, [40 * i, 90, 200])));
    for (const f of files.slice(0, 3)) await add(page, f, 1);
    await page.waitForSelector("#sheetBody .sheetview canvas");

    const steps = await page.evaluate(() => {
      const S = KorvuApp.S;
      const rows = () => [...document.querySelectorAll<HTMLElement>("#sheetBody .slist > .sitem")];
      const it = (file: string, qty = 1) => ({ customer: "Acme", file, qty });
      const edits: [string, () => void][] = [
        ["turned round by one", () => S.sheet.items.push(S.sheet.items.shift()!)],
        ["turned back", () => S.sheet.items.unshift(S.sheet.items.pop()!)],
        ["reversed", () => S.sheet.items.reverse()],
        ["one taken out", () => S.sheet.items.splice(1, 1)],
        ["one added in front, a quantity changed", () => (S.sheet.items.unshift(it("d.png")), (S.sheet.items[2].qty = 4))],
      ];
      return edits.map(([name, edit]) => {
        const before = new Map(rows().map((r) => [r.querySelector("b")!.textContent, r]));
        edit();
        KorvuApp.paintPanel();
        return {
          name,
          order: rows().map((r) => `${r.querySelector("b")!.textContent}×${r.querySelector<HTMLInputElement>(".qty")!.value}`),
          want: S.sheet.items.map((i) => `${i.file.replace(".png", "")}×${i.qty}`),
          places: rows().map((r) => [...r.querySelectorAll("[data-i]")].map((c) => c.getAttribute("data-i")).join()),
          kept: rows().map((r) => before.get(r.querySelector("b")!.textContent) === r),
        };
      });
    });
    const at = (i: number) => `${i},${i}`;
    expect(steps).toEqual([
      { name: "turned round by one", order: ["b×1", "c×1", "a×1"], want: ["b×1", "c×1", "a×1"], places: [0, 1, 2].map(at), kept: [true, true, true] },
      { name: "turned back", order: ["a×1", "b×1", "c×1"], want: ["a×1", "b×1", "c×1"], places: [0, 1, 2].map(at), kept: [true, true, true] },
      { name: "reversed", order: ["c×1", "b×1", "a×1"], want: ["c×1", "b×1", "a×1"], places: [0, 1, 2].map(at), kept: [true, true, true] },
      { name: "one taken out", order: ["c×1", "a×1"], want: ["c×1", "a×1"], places: [0, 1].map(at), kept: [true, true] },
      {
        name: "one added in front, a quantity changed",
        order: ["d×1", "c×1", "a×4"],
        want: ["d×1", "c×1", "a×4"],
        places: [0, 1, 2].map(at),
        kept: [false, true, false],
      },
    ]);

    // A moved row's controls reach their item at its new place.
    await page.fill(".sitem:nth-child(2) .qty", "7");
    await page.press(".sitem:nth-child(2) .qty", "Tab");
    await expect.poll(() => page.evaluate(() => KorvuApp.S.sheet.items.map((i) => i.qty))).toEqual([1, 7, 4]);
    await page.click(".sitem:nth-child(1) [data-act=removeItem]");
    await expect.poll(() => page.evaluate(() => KorvuApp.S.sheet.items.map((i) => i.file))).toEqual(["c.png", "a.png"]);
    await page.close();
  });

  it("hands a change to its handler even when a draw comes between the change and the handler", async () => {
    const page = await open();
    await customerWith(page, "Acme", [png("logo.png", 600, 600, RED)]);
    await add(page, "logo.png", 2);
    await page.waitForSelector("#sheetBody .sheetview[data-sheet='0'] canvas");
    // The handler runs once the change's delivery has finished; the panel is
    // drawn in between, as a draw already under way would be.
    const changeThenDraw = (sel: string, value: string) =>
      page.evaluate(
        ([sel, value]) => {
          const el = document.querySelector<HTMLInputElement | HTMLSelectElement>(sel)!;
          el.value = value;
          el.dispatchEvent(new Event("change", { bubbles: true }));
          KorvuApp.paintPanel();
        },
        [sel, value],
      );
    const length = await page.$eval("select.lenpick", (s) => (s as HTMLSelectElement).options[1].value);
    await changeThenDraw("select.lenpick", length);
    await expect.poll(() => page.evaluate(() => KorvuApp.S.settings?.lengthIn)).toBe(Number(length));
    await changeThenDraw("#sheetBody .sitem .qty", "5");
    await expect.poll(() => page.evaluate(() => KorvuApp.S.sheet.items[0].qty)).toBe(5);
    await page.close();
  });

  it("looks like a finished tool at 1440 × 920", async () => {
    const page = await open();
    await customerWith(page, "Acme Apparel", [
      png("front-logo.png", 2400, 1500, RED),
      png("pocket.png", 900, 900, [30, 120, 220]),
      png("sleeve.png", 600, 1500, [240, 200, 40]),
      png("tag.png", 450, 300, [40, 170, 90]),
    ]);
    await page.click(`${card("tag.png")} .star-toggle`);
    await add(page, "front-logo.png", 4);
    await add(page, "pocket.png", 6);
    await add(page, "sleeve.png", 5);
    await page.waitForSelector("#sheetBody canvas");
    await expect.poll(() => pixelsLike(page, 0, RED)).toBeGreaterThan(500);
    await page.evaluate(() => {
      document.getElementById("toast")!.hidden = true;
      document.getElementById("sheetBody")!.scrollTop = 0;
    });
    await page.screenshot({ path: process.env.KORVU_SHOT ?? "build/sheet-panel.png" });
    await page.close();
  });
});
