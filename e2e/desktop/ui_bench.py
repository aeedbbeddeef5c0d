"""Measures the interface in the real window (WebKitGTK under Xvfb; not a test,
asserts nothing about time):

1. Opening a customer of 500 designs whose facts are current: from the click
   on its row to the grid first drawn, and to a complete grid with pictures
   (every card's thumbnail <img> loaded). The customer is opened once so that
   ".designs.json" and ".thumbs" are written; the program is then started
   afresh and the customer opened again (cold: no thumbnail loaded yet), and
   reopened in the same window with its thumbnails dropped (median) and kept
   (warm). Bridge calls are counted and timed by wrapping Backend's methods;
   the pictures come by address from the host's scheme, not over the bridge.
2. One sheet panel draw (paintPanel: the plan of the current mode and the
   three others priced, the markup, every preview) for 200 and 1,000 copies of
   20 designs, as bench/ui/panel.bench-run.ts does in Chromium.

    xvfb-run -a python3 e2e/desktop/ui_bench.py [--open-only | --panel-only]
"""
import json
import os
import struct
import sys
import zlib

from webdriver import KorvuSession, ROOT

CUSTOMER = "Big Order Co"
DESIGNS = 500
RUNS = 15


def png(w, h, hue, dpi=300.0):
    """A small RGBA PNG, a coloured box on clear film, with a pHYs chunk."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    colour = bytes([40 + hue % 200, 80 + (hue * 7) % 160, 200 - hue % 150, 255])
    clear = b"\0" * (w * 4)
    art = b"\0" * 16 + colour * (w - 8) + b"\0" * 16
    raw = b"".join(b"\0" + (art if 4 <= y < h - 4 else clear) for y in range(h))
    ppm = round(dpi / 0.0254)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"pHYs", struct.pack(">IIB", ppm, ppm, 1))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def lay_out_library(k):
    library = os.path.join(k.work, "Shop Library")
    folder = os.path.join(library, "Customers", CUSTOMER)
    os.makedirs(folder)
    os.makedirs(os.path.join(library, "Customers", "Other"))
    with open(os.path.join(library, "Customers", "Other", "one.png"), "wb") as f:
        f.write(png(60, 60, 3))
    for i in range(DESIGNS):
        with open(os.path.join(folder, f"design {i:03d}.png"), "wb") as f:
            f.write(png(120 + (i % 7) * 20, 90 + (i % 5) * 20, i))
    config = os.path.join(k.home, ".config", "com.korvu.gangsheet")
    os.makedirs(config)
    with open(os.path.join(config, "settings.json"), "w") as f:
        json.dump({"library": library}, f)
    return folder


# Wraps every Backend method once (the app reads globalThis.Backend at each
# call, so the wrapped methods are the ones it uses) and records each call's
# start and end.
INSTRUMENT = """
if (!globalThis.__benchCalls) {
  globalThis.__benchCalls = [];
  const B = globalThis.Backend;
  for (const name of Object.keys(B)) {
    const f = B[name];
    if (typeof f !== 'function') continue;
    B[name] = function (...a) {
      const rec = {name, start: performance.now(), end: null};
      globalThis.__benchCalls.push(rec);
      const out = f.apply(this, a);
      if (out && typeof out.then === 'function')
        return out.then(v => (rec.end = performance.now(), v), e => { rec.end = performance.now(); throw e; });
      rec.end = rec.start;
      return out;
    };
  }
}
"""

# Clicks the customer row and follows the grid frame by frame: "drawn" is the
# first frame with every card in the grid, "complete" the first frame where
# every card's picture is loaded. "markup" is when the cards entered the
# document (a mutation record, before layout and paint).
OPEN = INSTRUMENT + """
const [customer, count] = args;
globalThis.__benchCalls.length = 0;
const grid = document.getElementById('designGrid');
const row = document.querySelector(`.cust[data-name="${CSS.escape(customer)}"]`);
if (!row) throw new Error('no customer row');
let markup = null;
const seen = new MutationObserver(() => {
  if (markup === null && grid.querySelectorAll(':scope > .dcard').length === count) markup = performance.now();
});
seen.observe(grid, {childList: true});
const t0 = performance.now();
row.click();
let drawn = null, complete = null, frames = 0;
await new Promise((resolve, reject) => {
  const give = setTimeout(() => reject(new Error('grid never completed')), 60000);
  const frame = () => {
    frames++;
    const cards = grid.querySelectorAll(':scope > .dcard');
    if (cards.length === count) {
      const now = performance.now();
      if (drawn === null) drawn = now;
      let loaded = 0;
      for (const c of cards) {
        const img = c.querySelector('.thumb img');
        if (img && img.complete && img.naturalWidth > 0) loaded++;
      }
      if (loaded === count) { complete = now; clearTimeout(give); resolve(); return; }
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
});
seen.disconnect();
await KorvuApp.factsSettled();
const settled = performance.now();
const calls = {};
for (const c of globalThis.__benchCalls) {
  const s = (calls[c.name] ??= {n: 0, first: Infinity, last: 0, sum: 0});
  s.n++;
  s.first = Math.min(s.first, c.start - t0);
  s.last = Math.max(s.last, (c.end ?? c.start) - t0);
  s.sum += (c.end ?? c.start) - c.start;
}
return {markup: markup === null ? null : markup - t0, drawn: drawn - t0, complete: complete - t0,
        settled: settled - t0, frames, calls};
"""


def print_open(label, r):
    print(f"  {label}: markup in the document {r['markup']:.0f} ms, grid first drawn {r['drawn']:.0f} ms, "
          f"complete with pictures {r['complete']:.0f} ms ({r['frames']} frames; facts pass settled "
          f"{r['settled']:.0f} ms)")
    for name, s in sorted(r["calls"].items(), key=lambda kv: kv[1]["first"]):
        print(f"      {name:12} x{s['n']:<4} first sent {s['first']:6.0f} ms, last answered {s['last']:6.0f} ms, "
              f"mean round trip {s['sum'] / s['n']:6.1f} ms")


def stop(k):
    """Ends the program and waits until it has exited, so the next start
    is a new program and not handed to the one still closing."""
    k.stop()
    k.exit_status(30)
    if os.path.exists(k.status_file):
        os.remove(k.status_file)


def bench_open(k, folder):
    def ready():
        k.wait_for("return document.documentElement.dataset.ready === '1'")
        k.wait_for(f"return document.querySelector('.cust[data-name=\"{CUSTOMER}\"]') !== null")
        # Start-up work (customer counts and the like) is over before the click.
        k.run_async("await new Promise(r => setTimeout(r, 1500));")

    k.start()
    ready()
    first = k.run_async(OPEN, CUSTOMER, DESIGNS, timeout=300)
    assert "error" not in first, first
    assert os.path.isfile(os.path.join(folder, ".designs.json"))
    assert len(os.listdir(os.path.join(folder, ".thumbs"))) == DESIGNS
    print(f"Opening a customer of {DESIGNS} designs in the real window (WebKitGTK, Xvfb); "
          "times from the click on its row:")
    print_open("first opening (facts and thumbnails made)", first["ok"])
    stop(k)

    # A fresh start of the program: facts current, nothing loaded yet.
    colds = []
    for _ in range(3):
        k.start()
        ready()
        r = k.run_async(OPEN, CUSTOMER, DESIGNS, timeout=120)
        assert "error" not in r, r
        colds.append(r["ok"])
        stop(k)
    colds.sort(key=lambda r: r["complete"])
    print_open("second opening after a fresh start (median of 3)", colds[1])
    runs = ", ".join(f"{r['complete']:.0f}" for r in colds)
    print(f"      complete, all 3 runs: {runs} ms")

    # Reopened in the same window after another customer, thumbnails dropped
    # (their addresses change, so the pictures are fetched from the host
    # again) and kept.
    k.start()
    ready()
    k.run_async(OPEN, CUSTOMER, DESIGNS, timeout=120)
    dropped, kept = [], []
    for i in range(RUNS):
        k.run_async("return await (async () => { document.querySelector('.cust[data-name=\"Other\"]').click();"
                    " await new Promise(r => setTimeout(r, 200)); await KorvuApp.factsSettled(); })()")
        if i % 2 == 0:
            k.run("KorvuApp.facts.dropThumbs(arguments[0])", CUSTOMER)
        r = k.run_async(OPEN, CUSTOMER, DESIGNS, timeout=120)
        assert "error" not in r, r
        (dropped if i % 2 == 0 else kept).append(r["ok"])
    for label, rs in [("reopened in the same window, thumbnails dropped", dropped),
                      ("reopened in the same window, thumbnails kept", kept)]:
        rs.sort(key=lambda r: r["complete"])
        print_open(f"{label} (median of {len(rs)})", rs[len(rs) // 2])
    stop(k)


# The page side of the panel benchmark, shared with the Chromium runs.
with open(os.path.join(ROOT, "bench", "ui", "panel-page.js")) as _f:
    PANEL_PAGE = _f.read()
# The designs, their facts and 400 px thumbnails, made once in the page.
PANEL_SETUP = PANEL_PAGE + "\nawait benchPanelDesigns({thumbs: true});"
PANEL_RUN = "const [copies, lengthIn, runs] = args; return benchPanelDraws(copies, lengthIn, runs);"


def bench_panel(k):
    k.start()
    k.wait_for("return document.documentElement.dataset.ready === '1'")
    setup = k.run_async(PANEL_SETUP, timeout=120)
    assert "error" not in setup, setup
    size = k.window_rect()
    rows = []
    for copies in [200, 1000]:
        for length in [0, 120]:
            # A slow draw times many runs: more than the minute a plain script may take.
            r = k.run_async(PANEL_RUN, copies, length, RUNS, timeout=900)
            assert "error" not in r, r
            r = r["ok"]
            assert r["problems"] == [] and r["count"] == copies and r["previews"] == r["sheets"], r

            def f(t):
                return f"{t['median']:.2f} ms ({t['min']:.2f}\u2013{t['max']:.2f})"
            rows.append(f"{copies:5} copies, {f'{length} in sheets' if length else 'one long sheet'} "
                        f"({r['sheets']} sheet(s)): plan {f(r['plan'])}; panel draw {f(r['draw'])}; "
                        f"flushed {f(r['flushed'])}; after an edit {f(r['edited'])}; tiles {r['pixels']} px at ratio {r['dpr']}")
    print(f"\nOne panel draw in the real window (WebKitGTK, Xvfb, window {size.get('width')} x "
          f"{size.get('height')}), median (min\u2013max) of {RUNS}:")
    print("\n".join(rows))
    print("(performance.now() in WebKitGTK counts whole milliseconds here)")
    stop(k)


def main():
    k = KorvuSession()
    try:
        folder = lay_out_library(k)
        if "--panel-only" not in sys.argv:
            bench_open(k, folder)
        if "--open-only" not in sys.argv:
            bench_panel(k)
    finally:
        k.cleanup()


if __name__ == "__main__":
    main()
