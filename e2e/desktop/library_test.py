"""The library against the real disk, in the real window under Xvfb (run with
xvfb-run -a): a customer folder laid out on disk is opened, a design's print
width is set and the customer is renamed; then the folders, ".designs.json"
and an order sheet record are checked on disk."""
import json
import os
import struct
import unittest
import zlib

from webdriver import KorvuSession


def png(w, h, dpi=None):
    """An opaque red RGBA PNG, with a pHYs chunk when dpi is given."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\xc8\x28\x28\xff" * w for _ in range(h))
    parts = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))]
    if dpi:
        ppm = round(dpi / 0.0254)
        parts.append(chunk(b"pHYs", struct.pack(">IIB", ppm, ppm, 1)))
    parts += [chunk(b"IDAT", zlib.compress(rows)), chunk(b"IEND", b"")]
    return b"".join(parts)


class LibraryOnDisk(unittest.TestCase):
    def setUp(self):
        self.k = KorvuSession()
        self.addCleanup(self.k.cleanup)
        self.library = os.path.join(self.k.home, "Documents", "DTF Gang Sheets")
        acme = os.path.join(self.library, "Customers", "Acme")
        orders = os.path.join(self.library, "Order Sheets")
        os.makedirs(acme)
        os.makedirs(orders)
        with open(os.path.join(acme, "logo.png"), "wb") as f:
            f.write(png(600, 40))  # no DPI: its print width must be set
        self.record = os.path.join(orders, "Order 1.json")
        with open(self.record, "w") as f:
            json.dump({"name": "Order 1", "items": [{"customer": "Acme", "file": "logo.png", "qty": 4}],
                       "sheets": [{"pieces": [{"customer": "Acme", "file": "logo.png"}]}]}, f)
        config = os.path.join(self.k.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')
        self.k.start()
        self.k.wait_for("return document.documentElement.dataset.ready === '1'")

    def test_open_set_width_and_rename(self):
        k = self.k
        probe = k.run_async("return await korvuHost.invoke('inspect_design', {})")
        if str(probe.get("error", "")).startswith("Unknown command"):
            self.skipTest("this host has no inspect_design command yet")

        k.wait_for("return document.querySelector(\".cust[data-name='Acme']\") !== null")
        k.run("document.querySelector(\".cust[data-name='Acme']\").click()")
        k.wait_for("return document.querySelector(\".dcard[data-file='logo.png'] .setw input\") !== null", timeout=60)
        self.assertEqual(k.run("return document.querySelector(\".dcard[data-file='logo.png'] .bad\").textContent"),
                         "No DPI saved in the file \u2014 set its print width")
        k.run("""const f = document.querySelector(".dcard[data-file='logo.png'] .setw input");
                 f.value = '2'; f.dispatchEvent(new Event('change', {bubbles: true}));""")
        k.wait_for("return document.querySelector(\".dcard[data-file='logo.png'] .dpi-badge\")?.textContent === '300 DPI \u2713'")

        k.run("document.querySelector('[data-act=renameCustomer]').click()")
        k.wait_for("return document.getElementById('askField') !== null")
        k.run("document.getElementById('askField').value = 'Acme Prints'; document.querySelector('#modal button[type=submit]').click()")
        k.wait_for("return document.getElementById('toast').textContent === 'Renamed to Acme Prints.'")

        customers = os.path.join(self.library, "Customers")
        self.assertEqual(sorted(os.listdir(customers)), ["Acme Prints"])
        folder = os.path.join(customers, "Acme Prints")
        self.assertTrue(os.path.isfile(os.path.join(folder, ".thumbs", "logo.png")))
        with open(os.path.join(folder, ".designs.json")) as f:
            text = f.read()
        facts = json.loads(text)["files"]["logo.png"]
        self.assertEqual((facts["w"], facts["h"], facts["dpiSet"]), (600, 40, 300))
        self.assertTrue(text.startswith('{\n "files": {\n  "logo.png": {'))
        with open(self.record) as f:
            text = f.read()
        record = json.loads(text)
        self.assertEqual(record["items"][0]["customer"], "Acme Prints")
        self.assertEqual(record["sheets"][0]["pieces"][0]["customer"], "Acme Prints")
        self.assertEqual(text, json.dumps(record, indent=1, ensure_ascii=False))

        # The card's picture comes by address from the customer's ".thumbs"
        # folder, and such an address reaches nothing else.
        k.wait_for("const i = document.querySelector(\".dcard[data-file='logo.png'] .thumb img\");"
                   " return i !== null && i.complete && i.naturalWidth > 0", timeout=30)
        src = k.run("return document.querySelector(\".dcard[data-file='logo.png'] .thumb img\").src")
        self.assertTrue(src.startswith("korvu://localhost/thumbs/Acme%20Prints/logo.png?v="), src)
        with open(os.path.join(self.library, "outside.png"), "wb") as f:
            f.write(png(4, 4))
        os.symlink(os.path.join(self.library, "outside.png"), os.path.join(folder, ".thumbs", "link.png"))
        addresses = ["Acme%20Prints/logo.png", "Acme%20Prints/..%2F..%2F..%2Foutside.png", "..%2F..%2Foutside.png/x.png",
                     "Acme%20Prints/link.png", "Acme%20Prints/.designs.json", "Acme%20Prints", "Nobody/logo.png"]
        statuses = k.run_async("""const out = [];
            for (const a of args[0]) out.push((await fetch('korvu://localhost/thumbs/' + a)).status);
            return out;""", addresses)
        self.assertEqual(statuses, {"ok": [200, 404, 404, 404, 404, 404, 404]})


if __name__ == "__main__":
    unittest.main(verbosity=2)
