"""Measures sheet creation (not a test): a 22 in sheet of designs from 20
real-size transparent 300-DPI PNGs, built by the real program under Xvfb
(the panel's "Download PNG" clicked and the result dialog waited for; and
Backend.buildSheet served by the host, then each sheet committed, as
createSheet does, timed in the page) against the same job through engine.wasm under Node (the
engine call the demo's Worker makes, see create_bench_wasm.mjs). Then the
host's peak memory (VmHWM of the korvu process) for sheets of 60, 120 and 240
in with copies scaled to the length, one program run per length.

    xvfb-run -a python3 e2e/desktop/create_bench.py [--skip-wasm] [--runs N]

The designs are made once and kept in /tmp/korvu-create-bench-designs.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from webdriver import KorvuSession, ROOT

CACHE = "/tmp/korvu-create-bench-designs"
DESIGNS = 20
COPIES_PER_INCH = 1  # 120 copies on the 120 in sheet
WIDTH_IN = 22
PX_PER_M_300DPI = 11811


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def design_png(w, h, seed):
    """RGBA art with a soft transparent edge and transparent margins above and
    below, diagonal colour bands so rows differ, at 300 DPI."""
    edge = 40
    span = w - 2 * edge
    base = bytearray()
    for x in range(span + 256):
        base += bytes(((x * 3 + seed * 40) & 255, (x * 5 + seed * 70) & 255, (x + seed * 13) & 255, 255))
    left = b"".join(bytes((200, 60, seed * 11 & 255, x * 6)) for x in range(edge))
    right = left[::-1]  # reversed pixels, byte order flipped too: still a ramp of colour
    clear = b"\0" + bytes(w * 4)
    margin = h // 12
    mask = int.from_bytes(bytes((15, 15, 15, 0)) * span, "big")
    rows = []
    for y in range(h):
        if y < margin or y >= h - margin:
            rows.append(clear)
        else:
            at = (y % 256) * 4
            # Low-bit noise in the colour, as scanned or painted art has, so
            # the file compresses like real art rather than to nothing.
            noise = int.from_bytes(os.urandom(span * 4), "big") & mask
            body = (int.from_bytes(base[at:at + span * 4], "big") ^ noise).to_bytes(span * 4, "big")
            rows.append(b"\0" + left + body + right)
    raw = b"".join(rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"pHYs", struct.pack(">IIB", PX_PER_M_300DPI, PX_PER_M_300DPI, 1))
            + chunk(b"IDAT", zlib.compress(raw, 6))
            + chunk(b"IEND", b""))


def design_sizes():
    """Widths 1500-3000 px; heights so each copy covers about 15.5 sq in,
    which packs 1 copy per inch of a 22 in wide sheet."""
    out = []
    for i in range(DESIGNS):
        w = 1500 + round(1500 * i / (DESIGNS - 1))
        out.append((f"design-{i + 1:02d}.png", w, round(1_400_000 / w)))
    return out


def ensure_designs():
    os.makedirs(CACHE, exist_ok=True)
    for i, (name, w, h) in enumerate(design_sizes()):
        path = os.path.join(CACHE, name)
        if not os.path.exists(path):
            t = time.perf_counter()
            data = design_png(w, h, i + 1)
            with open(path + ".part", "wb") as f:
                f.write(data)
            os.replace(path + ".part", path)
            print(f"  made {name} {w}x{h} ({len(data) / 2**20:.1f} MiB) in {time.perf_counter() - t:.1f} s", flush=True)
    return [os.path.join(CACHE, n) for n, _, _ in design_sizes()]


def job_for(length_in, folder, customer_dir):
    copies = length_in * COPIES_PER_INCH
    names = [n for n, _, _ in design_sizes()]
    qty = [copies // DESIGNS + (1 if k < copies % DESIGNS else 0) for k in range(DESIGNS)]
    return {
        "folder": folder,
        "designs": [{"itemNumber": f"Bench / {n}", "name": f"Bench / {n}", "qty": q, "path": f"{customer_dir}/{n}"}
                    for n, q in zip(names, qty) if q > 0],
        "fillers": [],
        "options": {"widthIn": WIDTH_IN, "maxLengthIn": length_in, "edgeIn": 0.125, "gapIn": 0.125,
                    "trim": True, "padToLength": True, "layout": "tight", "stripDust": True, "drawCuts": False, "drawLabels": False},
    }


def korvu_pid(k):
    """The korvu process started (through the wrapper) by this session's driver."""
    want = os.path.realpath(k.binary)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{pid}/exe") != want:
                continue
            p = int(pid)
            while p > 1:  # descends from our driver
                with open(f"/proc/{p}/stat") as f:
                    p = int(f.read().rsplit(")", 1)[1].split()[1])
                if p == k.driver.pid:
                    return int(pid)
        except OSError:
            continue
    return None


def vm_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


NATIVE = """
const [job, runs] = args;
const times = [];
let last;
for (let r = 0; r < runs; r++) {
  const folder = `${job.folder}/run-${r}`;
  const steps = [];
  const t0 = performance.now();
  const built = await Backend.buildSheet({...job, folder}, s => steps.push(s));
  await Backend.makeDir(folder);
  await Backend.listDir(folder);
  const n = built.sheets.length;
  for (const [k, s] of built.sheets.entries()) await Backend.commitSheet(s.temp, `${folder}/GS-bench-${k + 1}of${n}.png`);
  times.push(performance.now() - t0);
  last = {steps: steps.length, sheets: built.sheets.map(s => ({widthPx: s.widthPx, heightPx: s.heightPx, size: s.size}))};
}
return {times, ...last};
"""


def native_run(files, length_in, runs):
    """Builds in the real window; answers the page's timings, the result and
    the korvu process's VmHWM after the builds."""
    k = KorvuSession()
    try:
        customer = os.path.join(k.work, "Library", "Customers", "Bench")
        os.makedirs(customer)
        for path in files:
            shutil.copy(path, customer)
        k.start()
        k.wait_for("return document.documentElement.dataset.ready === '1'")
        pid = korvu_pid(k)
        before = vm_kib(pid, "VmHWM") if pid else None
        out = os.path.join(k.work, "Library", "Order Sheets")
        r = k.run_async(NATIVE, job_for(length_in, out, customer), runs, timeout=1800)
        if "error" in r:
            raise RuntimeError(r["error"])
        r = r["ok"]
        r["hwm_before"] = before
        r["hwm"] = vm_kib(pid, "VmHWM") if pid else None
        return r
    finally:
        k.cleanup()


BUTTON = "button[data-act=createSheet][data-then=save]"


def click_run(files, length_in, runs):
    """The whole creation as the operator makes it: settings and the current
    sheet laid out in the config folder, the designs in the library, then the
    panel's "Download PNG" clicked and the result dialog waited for (polled
    every 0.1 s, so the figure is up to that much late)."""
    k = KorvuSession()
    try:
        k.start()
        k.wait_for("return document.documentElement.dataset.ready === '1'")
        paths = k.run_async("return await Backend.paths()")["ok"]
        lib = paths["defaultLibrary"]
        customer = os.path.join(lib, "Customers", "Bench")
        os.makedirs(customer)
        for path in files:
            shutil.copy(path, customer)
        o = job_for(length_in, "", "")["options"]
        items = [{"customer": "Bench", "file": d["itemNumber"].split(" / ")[1], "qty": d["qty"]}
                 for d in job_for(length_in, "", "")["designs"]]
        os.makedirs(paths["config"], exist_ok=True)
        with open(os.path.join(paths["config"], "settings.json"), "w") as f:
            json.dump({"library": lib, "widthIn": o["widthIn"], "lengthIn": length_in, "padToLength": True,
                       "edgeIn": o["edgeIn"], "gapIn": o["gapIn"], "trim": True, "layoutMode": "tight"}, f)
        times = []
        for _ in range(runs):
            with open(os.path.join(paths["config"], "current-sheet.json"), "w") as f:
                json.dump({"name": "Bench", "items": items}, f)
            k.run("location.reload()")
            time.sleep(1)
            k.wait_for("return document.documentElement.dataset.ready === '1'")
            k.wait_for(f"const b = document.querySelector('{BUTTON}'); return b && !b.disabled", timeout=60)
            t = time.perf_counter()
            k.run(f"document.querySelector('{BUTTON}').click()")
            k.wait_for("const t = document.querySelector('.modal-title');"
                       " return t && t.textContent === 'Gang sheet saved'", timeout=1800)
            times.append(time.perf_counter() - t)
        summary = k.run("return document.querySelector('.modal').innerText.split('\\n').filter(Boolean)[1]")
        return {"times": times, "summary": summary}
    finally:
        k.cleanup()


def wasm_run(files, length_in):
    with tempfile.TemporaryDirectory(prefix="korvu-create-bench-") as d:
        job = job_for(length_in, d, CACHE)
        path = os.path.join(d, "job.json")
        with open(path, "w") as f:
            json.dump(job, f)
        t = time.perf_counter()
        res = subprocess.run(["node", os.path.join(ROOT, "e2e", "desktop", "create_bench_wasm.mjs"), path],
                             capture_output=True, text=True, cwd=ROOT)
        if res.returncode != 0:
            raise RuntimeError(res.stderr)
        out = json.loads(res.stdout.strip().splitlines()[-1])
        out["wall"] = time.perf_counter() - t
        return out


def describe(sheets):
    return ", ".join(f"{s['widthPx']}x{s['heightPx']} px {s['size'] / 2**20:.0f} MiB" for s in sheets)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--skip-wasm", action="store_true")
    ap.add_argument("--lengths", default="60,120,240")
    a = ap.parse_args()
    print(f"machine: {os.cpu_count()} cores", flush=True)
    files = ensure_designs()

    print("120 in sheet, 120 copies of 20 designs:", flush=True)
    clicked = click_run(files, 120, a.runs)
    print(f"  native, click on Download PNG to the result dialog: best {min(clicked['times']):.2f} s "
          f"(runs {', '.join(f'{t:.2f}' for t in clicked['times'])} s); dialog: {clicked['summary']}", flush=True)
    nat = native_run(files, 120, a.runs)
    best = min(nat["times"])
    print(f"  native (real window, buildSheet + commit): best {best / 1000:.2f} s "
          f"(runs {', '.join(f'{t / 1000:.2f}' for t in nat['times'])} s); sheets: {describe(nat['sheets'])}", flush=True)
    if not a.skip_wasm:
        w = wasm_run(files, 120)
        print(f"  demo engine (engine.wasm under Node, one thread): {w['ms'] / 1000:.2f} s; "
              f"sheets: {describe(w['sheets'])}; module memory {w['memoryMiB']:.0f} MiB", flush=True)
        print(f"  ratio demo / native buildSheet + commit: {w['ms'] / best:.1f}x; "
              f"demo / native click to dialog: {w['ms'] / 1000 / min(clicked['times']):.1f}x (goal >= 10x)", flush=True)

    print("host peak memory (VmHWM of korvu) by sheet length, copies = length:", flush=True)
    for length in [int(x) for x in a.lengths.split(",")]:
        r = nat if length == 120 and a.runs == 1 else native_run(files, length, 1)
        print(f"  {length} in: {r['hwm'] / 1024:.0f} MiB (at ready {r['hwm_before'] / 1024:.0f} MiB), "
              f"build {r['times'][0] / 1000:.2f} s; sheets: {describe(r['sheets'])}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
