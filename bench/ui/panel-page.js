// Page-side parts of the panel and plan benchmarks, shared by the Chromium
// runs (bench/ui/*.bench-run.ts) and the real window
// (e2e/desktop/ui_bench.py), both sending it as script text: the same
// designs and the same timed draws in both. Plain JavaScript, run in the page.
/* global KorvuApp -- the page publishes it */

const BENCH_CUSTOMERS = ["Acme", "Beta Print", "Corner Cafe", "Delta Team"];

/**
 * Facts of 20 designs of four customers (1 to 10 in a side, a quarter at 150
 * DPI) and three shop Gap Fillers; with `thumbs`, 400 px thumbnails of them too.
 */
async function benchPanelDesigns({ thumbs }) {
  const S = KorvuApp.S;
  const profile = { kind: "none", space: "RGB ", name: "no profile", srgbLike: true, key: "srgb" };
  const thumb = async (key, w, h, hue) => {
    if (!thumbs) return undefined;
    const s = 400 / Math.max(w, h);
    const c = document.createElement("canvas");
    c.width = Math.max(1, Math.round(w * s));
    c.height = Math.max(1, Math.round(h * s));
    const g = c.getContext("2d");
    g.fillStyle = `hsl(${hue} 70% 50%)`;
    g.fillRect(4, 4, c.width - 8, c.height - 8);
    const blob = await new Promise((res) => c.toBlob((b) => res(b), "image/png"));
    const url = URL.createObjectURL(blob);
    const img = new Image();
    await new Promise((res) => ((img.onload = res), (img.src = url)));
    S.thumbs.set(key, { url, img });
    return c.width / w;
  };
  S.meta = {};
  for (const c of [...BENCH_CUSTOMERS, "Shop"]) S.meta[c] = { files: {} };
  for (let d = 0; d < 20; d++) {
    const customer = BENCH_CUSTOMERS[d % 4];
    const dpi = d % 4 === 3 ? 150 : 300;
    const w = Math.round((1 + ((d * 7) % 10)) * dpi * (0.8 + (d % 3) * 0.1));
    const h = Math.round((1 + ((d * 3) % 9)) * dpi * 0.9);
    const file = `design-${d}.png`;
    const tscale = await thumb(`${customer} / ${file}`, w, h, d * 18);
    S.meta[customer].files[file] = { v: 3, size: 1, modified: 1, w, h, dpi, trim: { x: 0, y: 0, w, h }, profile, ...(tscale ? { tscale } : {}) };
  }
  for (const [i, side] of [[0, 150], [1, 300], [2, 450]]) {
    const tscale = await thumb(`Shop / star-${i}.png`, side, side, 48);
    S.meta.Shop.files[`star-${i}.png`] = {
      v: 3, size: 1, modified: 1, w: side, h: side, dpi: 300, trim: { x: 0, y: 0, w: side, h: side }, profile,
      ...(tscale ? { tscale } : {}), filler: true, shopFiller: true,
    };
  }
}

/** The sheet: `copies` spread evenly over the 20 designs, with Gap Fillers on. */
function benchPanelSheet(copies, lengthIn) {
  const S = KorvuApp.S;
  S.sheet.items = [];
  for (const customer of BENCH_CUSTOMERS)
    for (const file of Object.keys(S.meta[customer].files)) S.sheet.items.push({ customer, file, qty: copies / 20 });
  Object.assign(S.settings, { lengthIn, fillGaps: true, fillerMax: 20, layoutMode: "tight" });
}

/** Median and spread of `runs` calls of f, after three to warm up. */
function benchTime(f, runs) {
  for (let i = 0; i < 3; i++) f();
  const t = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    f();
    t.push(performance.now() - t0);
  }
  t.sort((a, b) => a - b);
  return { median: t[runs >> 1], min: t[0], max: t[runs - 1] };
}

/**
 * Times the plan, the panel draw, the draw with every canvas made to finish
 * (one pixel of each preview tile read) and the draw after an edit (the
 * items turned round by one, so nothing of the draw before can be reused).
 */
function benchPanelDraws(copies, lengthIn, runs) {
  const S = KorvuApp.S;
  benchPanelSheet(copies, lengthIn);
  const flush = () => {
    for (const c of document.querySelectorAll("#sheetBody canvas")) c.getContext("2d").getImageData(0, 0, 1, 1);
  };
  const plan = benchTime(() => KorvuApp.planSheet(), runs);
  const draw = benchTime(() => KorvuApp.paintPanel(), runs);
  const flushed = benchTime(() => {
    KorvuApp.paintPanel();
    flush();
  }, runs);
  const edited = benchTime(() => {
    S.sheet.items.push(S.sheet.items.shift());
    KorvuApp.paintPanel();
    flush();
  }, runs);
  const p = KorvuApp.paintPanel();
  // A preview is a column of tiles, one canvas per band of rows in view.
  const views = [...document.querySelectorAll("#sheetBody .sheetview")];
  const tiles = views.map((v) => [...v.querySelectorAll("canvas")]);
  return {
    plan, draw, flushed, edited, problems: p.problems, sheets: p.sheets.length, count: p.count,
    previews: views.length, dpr: devicePixelRatio,
    pixels: tiles.map((t) => `${t.length} × ${t[0]?.width ?? 0}x${t[0]?.height ?? 0}`).join(", "),
  };
}

// Reachable from later scripts, also when this text runs inside a function.
Object.assign(globalThis, { benchPanelDesigns, benchPanelSheet, benchPanelDraws });
