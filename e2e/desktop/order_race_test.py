"""Two copies of the program, two separate processes with their own homes
and settings, creating order sheets into one shared library at the same time
(run with xvfb-run -a), as two computers on one network drive do. Both sheets
carry the same name, so both go for the same file names. Every record and
every sheet must survive whole: names distinct, nothing replaced, and each
PNG painted with the designs its own record lists.

In the first round each window is held just before it writes its record
(after it has listed Order Sheets) until both are there, then both are let
go: both have picked the same free name, so one new-only write must be
refused and that window must move on to the next name. Later rounds press
both buttons together and let the timing fall as it may."""
import hashlib
import json
import os
import re
import shutil
import tempfile
import threading
import unittest

from webdriver import KorvuSession
from order_sheets import check_order, design, save_design, wait_made, write_settings

NAME = "Rush"
ROUNDS = 3
SAVE = "button[data-act=createSheet][data-then=save]"

# Each shop has designs of its own, painted differently, so a sheet written
# by one program over the other's name shows in its pixels.
SHOPS = {
    "Shop A": [("wide.png", design(900, 250, 11), 2), ("tall.png", design(250, 1000, 12), 2),
               ("dot.png", design(250, 250, 13), 2)],
    "Shop B": [("wide.png", design(900, 250, 21), 2), ("tall.png", design(250, 1000, 22), 2),
               ("dot.png", design(250, 250, 23), 2)],
}

# Holds the first record write of a creation until the test lets it go, and
# counts the writes refused because the name was taken meanwhile. It wraps
# the page's own storage bridge; the creation itself runs unchanged.
GATE = """
const real = Backend.writeText.bind(Backend);
const gate = window.korvuTestGate = {arrived: false, refused: 0, open: null};
const opened = new Promise(r => { gate.open = r; });
Backend.writeText = async (path, text, newOnly) => {
  if (!(newOnly && /[/]Order Sheets[/][^/]*[.]json$/.test(path))) return real(path, text, newOnly);
  if (!gate.arrived) { gate.arrived = true; await opened; }
  try { return await real(path, text, newOnly); }
  catch (e) { if (String(e && e.message || e).startsWith('exists:')) gate.refused++; throw e; }
};
"""


def together(windows, script):
    """Runs the script in every window at once, one thread per window, each
    let go by a common barrier, so the calls reach the programs as nearly
    together as the driver allows."""
    barrier = threading.Barrier(len(windows))
    errors = []

    def go(k):
        barrier.wait()
        try:
            k.run(script)
        except Exception as e:  # reported by the caller's thread
            errors.append(e)

    threads = [threading.Thread(target=go, args=(k,)) for k in windows]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]


def snapshot(folder):
    """Every file in the folder: its inode, change time and content hash."""
    out = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        st = os.stat(path)
        with open(path, "rb") as f:
            out[name] = (st.st_ino, st.st_mtime_ns, hashlib.sha256(f.read()).hexdigest())
    return out


class TwoProgramsOneOrderSheetsFolder(unittest.TestCase):
    def setUp(self):
        self.library = tempfile.mkdtemp(prefix="korvu-shared-library-")
        self.addCleanup(shutil.rmtree, self.library, ignore_errors=True)
        self.orders = os.path.join(self.library, "Order Sheets")
        self.designs = {}
        for shop, files in SHOPS.items():
            for file, image, _ in files:
                save_design(os.path.join(self.library, "Customers", shop, file), image)
                self.designs[(shop, file)] = image
        self.windows = {}
        for shop, files in SHOPS.items():
            k = KorvuSession()
            self.addCleanup(k.cleanup)
            config = write_settings(k.home, self.library, lengthIn=3)
            with open(os.path.join(config, "current-sheet.json"), "w") as f:
                json.dump({"name": NAME, "items": [{"customer": shop, "file": n, "qty": q} for n, _, q in files]}, f)
            self.windows[shop] = k
        for k in self.windows.values():
            k.start()
        for k in self.windows.values():
            k.wait_for("return document.documentElement.dataset.ready === '1'")
            k.wait_for(f"const b = document.querySelector('{SAVE}'); return b && !b.disabled", timeout=60)

    def made_name(self, k):
        """The record name the window's result dialog reports."""
        text = wait_made(k)
        found = re.search(r"Saved in Order Sheets as (.+?)-1of2\.png \(", text)
        self.assertIsNotNone(found, text)
        return found.group(1)

    def test_simultaneous_creations_never_overwrite(self):
        made = {shop: [] for shop in SHOPS}
        kept = {}
        windows = list(self.windows.values())
        for round_ in range(ROUNDS):
            if round_ == 0:
                for k in windows:
                    k.run(GATE)
            else:
                for k in windows:  # "Keep the sheet": the same items go again
                    k.run("document.querySelector('#modal button[data-act=closeModal]').click()")
                    k.wait_for("return !document.querySelector('#modal .modal-title')"
                               f" && !document.querySelector('{SAVE}').disabled")
            together(windows, f"document.querySelector('{SAVE}').click()")
            if round_ == 0:
                for k in windows:
                    k.wait_for("return window.korvuTestGate.arrived", timeout=120)
                together(windows, "window.korvuTestGate.open()")
            for shop, k in self.windows.items():
                made[shop].append(self.made_name(k))
            if round_ == 0:
                refused = sum(k.run("return window.korvuTestGate.refused") for k in windows)
                self.assertEqual(refused, 1, "both windows went for one name; exactly one was refused")
                self.assertEqual(sorted(n for names in made.values() for n in names), [NAME, f"{NAME}-2"])
            now = snapshot(self.orders)
            for name, seen in kept.items():
                self.assertEqual(now.get(name), seen, f"{name} was replaced or removed")
            kept.update(now)

        refused = sum(k.run("return window.korvuTestGate.refused") for k in windows)
        print(f"\n  record writes refused for a name taken meanwhile: {refused} in {ROUNDS} rounds", flush=True)
        names = [n for names in made.values() for n in names]
        self.assertEqual(sorted(names), sorted([NAME] + [f"{NAME}-{m}" for m in range(2, 2 * ROUNDS + 1)]))
        files = sorted(os.listdir(self.orders))
        self.assertEqual(files, sorted(f for n in names for f in (f"{n}.json", f"{n}-1of2.png", f"{n}-2of2.png")),
                         "every record and sheet, and no temporaries")
        for shop, shop_names in made.items():
            items = [(shop, n, q) for n, _, q in SHOPS[shop]]
            for name in shop_names:
                with self.subTest(record=name, shop=shop):
                    record = check_order(self, self.orders, name, self.designs, items)
                    self.assertEqual(len(record["sheets"]), 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
