#!/usr/bin/env python3
"""Whole-process sheet writing: `korvu-cli build` against libpng.

The job: 24 copies of a 10 in design (3000 x 3000 px at 300 DPI, untrimmed) on
22 in film, which `korvu-cli build` lays out as one 6600 x 36975 px sheet. The
reference, bench/libpng_sheet, decodes the same design and writes the same rows
at the same places with libpng (zlib level 6, no row filters, one thread).
Both run as whole processes, turns interleaved; the report gives the medians
of wall time, CPU time (every thread) and peak memory, the file sizes and the
ratios libpng / korvu.

Usage: bench/sheet_process_bench.py [BUILD_DIR] [--runs N] [--art photo|flat]
                                   [--keep DIR] [--baseline KORVU_CLI]
BUILD_DIR defaults to build/native (run `make build` first).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIDE = 3000
COPIES = 24


def run(argv):
    """Runs argv to its end; returns (wall s, stdout). Stops the bench on failure."""
    t0 = time.perf_counter()
    proc = subprocess.run(argv, capture_output=True)
    wall = time.perf_counter() - t0
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({proc.returncode}):\n{proc.stderr.decode(errors='replace')}")
    return wall, proc.stdout


def timed(argv):
    """(wall s, CPU s of every thread) of one run."""
    before = os.times()
    wall, _ = run(argv)
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return wall, cpu


def peak_mb(argv):
    """Peak memory of one run, through /usr/bin/time when present."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, capture_output=True)
    try:
        return int(proc.stderr.decode().strip().splitlines()[-1]) / 1024.0
    except (ValueError, IndexError):
        return float("nan")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build", nargs="?", default="build/native")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--keep", help="work in this folder and keep the files")
    ap.add_argument("--art", choices=("photo", "flat"), default="photo",
                    help="photo: grain on half the design (the default); flat: gradients and bands only")
    ap.add_argument("--baseline", help="another korvu-cli (say, an earlier build) to run in the same turns")
    args = ap.parse_args()

    cli = os.path.abspath(os.path.join(args.build, "cli", "korvu-cli"))
    ref = os.path.abspath(os.path.join(args.build, "bench", "libpng_sheet"))
    for p in (cli, ref):
        if not os.access(p, os.X_OK):
            sys.exit(f"missing {p}: run `make build` first")

    work = args.keep or tempfile.mkdtemp(prefix="korvu-sheet-bench-")
    os.makedirs(work, exist_ok=True)
    design = os.path.join(work, "design.png")
    job = os.path.join(work, "job.json")
    out_dir = os.path.join(work, "korvu")
    ours = os.path.join(out_dir, "sheet-1.png")
    theirs = os.path.join(work, "libpng.png")
    placements = os.path.join(work, "placements.txt")

    run([ref, "design", design, str(SIDE)] + (["flat"] if args.art == "flat" else []))
    with open(job, "w") as f:
        json.dump({"designs": [{"itemNumber": "Bench / design.png", "path": "design.png", "qty": COPIES}],
                   "options": {"widthIn": 22, "trim": False}}, f)

    # One build first: it warms the caches and gives the layout to copy.
    _, out = run([cli, "build", job, out_dir])
    sheets = json.loads(out)["sheets"]
    if len(sheets) != 1:
        sys.exit(f"expected one sheet, got {len(sheets)}")
    s = sheets[0]
    with open(placements, "w") as f:
        f.write(f"{s['widthPx']} {s['heightPx']}\n")
        for p in s["pieces"]:
            f.write(f"{p['x']} {p['y']} {1 if p['turned'] else 0}\n")
    run([ref, "sheet", design, placements, theirs])
    run([ref, "same", ours, theirs])  # exits non-zero unless the pixels match
    print(f"sheet {s['widthPx']} x {s['heightPx']} px, {len(s['pieces'])} copies; pixels identical", flush=True)

    # korvu-cli build never replaces a sheet: each run gets its folder emptied
    # first (outside the timing).
    contestants = [("korvu", [cli, "build", job, out_dir], ours)]
    if args.baseline:
        base_dir = os.path.join(work, "baseline")
        contestants.append(("baseline", [os.path.abspath(args.baseline), "build", job, base_dir],
                            os.path.join(base_dir, "sheet-1.png")))
    contestants.append(("libpng", [ref, "sheet", design, placements, theirs], theirs))

    print(f"load average before: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores", flush=True)
    times = {name: {"wall": [], "cpu": []} for name, _, _ in contestants}
    for i in range(args.runs):
        for name, argv, out in contestants:
            if name != "libpng":
                shutil.rmtree(os.path.dirname(out), ignore_errors=True)
            wall, cpu = timed(argv)
            times[name]["wall"].append(wall)
            times[name]["cpu"].append(cpu)
            print(f"  run {i + 1} {name:8s} wall {wall:6.2f} s  cpu {cpu:6.2f} s", flush=True)
    print(f"load average after: {os.getloadavg()[0]:.1f}", flush=True)

    med = statistics.median
    lw, lc = med(times["libpng"]["wall"]), med(times["libpng"]["cpu"])
    size_l = os.path.getsize(theirs)
    print(f"median of {args.runs}      wall s   cpu s   peak MB        bytes   libpng/it: time   cpu   size it/libpng")
    for name, argv, out in contestants:
        w, c = med(times[name]["wall"]), med(times[name]["cpu"])
        size = os.path.getsize(out)
        if name != "libpng":
            shutil.rmtree(os.path.dirname(out), ignore_errors=True)
        print(f"{name:14s} {w:7.2f} {c:7.2f} {peak_mb(argv):9.0f} {size:12d}        {lw / w:8.2f} {lc / c:5.2f}   {size / size_l:.3f}")
    kw = times["korvu"]["wall"]
    print(f"(korvu wall {min(kw):.2f}-{max(kw):.2f} s; libpng / korvu per turn: "
          + " ".join(f"{l / k:.2f}" for l, k in zip(times["libpng"]["wall"], kw)) + ")")
    if not args.keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
