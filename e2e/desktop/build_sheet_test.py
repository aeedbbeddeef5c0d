"""The sheet build in the real desktop program under Xvfb (run with xvfb-run -a):
the page calls Backend.buildSheet on designs on disk, the host builds them and
sends its steps back as events, the page commits the sheets, and the PNGs on
disk decode with Python's own zlib."""
import os
import struct
import unittest
import zlib

from webdriver import KorvuSession
from facts_test import png


def decode_png(path):
    """Width, height, bit depth, colour type and the inflated scanlines, read
    without the engine."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, head = 8, b"", None
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        assert zlib.crc32(kind + body) == struct.unpack(">I", data[at + 8 + n:at + 12 + n])[0], kind
        if kind == b"IHDR":
            head = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    return head, zlib.decompress(idat)


class SheetBuildOnDisk(unittest.TestCase):
    def setUp(self):
        self.k = KorvuSession()
        self.addCleanup(self.k.cleanup)
        self.customer = os.path.join(self.k.work, "Library", "Customers", "Acme")
        os.makedirs(self.customer)
        for name, data in {"logo.png": png(600, 450), "star.png": png(300, 300)}.items():
            with open(os.path.join(self.customer, name), "wb") as f:
                f.write(data)
        self.k.start()
        self.k.wait_for("return document.documentElement.dataset.ready === '1'")

    def test_two_sheets_built_by_the_host_and_committed_by_the_page(self):
        out = os.path.join(self.k.work, "Library", "Order Sheets")
        run = self.k.run_async("""
            const [dir, out] = args;
            const steps = [];
            const job = {
              folder: out,
              designs: [
                {itemNumber: 'Acme / logo.png', qty: 2, path: dir + '/logo.png'},
                {itemNumber: 'Acme / star.png', qty: 1, path: dir + '/star.png'},
              ],
              options: {widthIn: 3, maxLengthIn: 3, edgeIn: 0.1, gapIn: 0.1},
            };
            const r = await Backend.buildSheet(job, s => steps.push(s));
            const n = r.sheets.length;
            for (const [k, s] of r.sheets.entries()) await Backend.commitSheet(s.temp, `${out}/GS-1-${k + 1}of${n}.png`);
            let again = null;
            try { await Backend.commitSheet((await Backend.buildSheet(job, () => {})).sheets[0].temp, `${out}/GS-1-1of${n}.png`); }
            catch (e) { again = String(e.message || e); }
            return {steps, sheets: r.sheets, again};
        """, self.customer, out, timeout=120)
        self.assertNotIn("error", run, run)
        r = run["ok"]
        self.assertEqual(r["steps"], ["Reading logo.png (1 of 2)\u2026", "Reading star.png (2 of 2)\u2026",
                                      "Reading Acme / logo.png\u2026", "Reading Acme / star.png\u2026",
                                      "Fitting 3 transfers\u2026", "Writing sheet 1 of 2\u2026",
                                      "Writing sheet 2 of 2\u2026"])
        self.assertTrue(r["again"].startswith("exists:"), r["again"])
        # The second build's other temporary is still there until discarded;
        # only the committed names are visible.
        visible = sorted(n for n in os.listdir(out) if not n.startswith("."))
        self.assertEqual(visible, ["GS-1-1of2.png", "GS-1-2of2.png"])
        for k, sheet in enumerate(r["sheets"]):
            path = os.path.join(out, visible[k])
            self.assertEqual(os.path.getsize(path), sheet["size"])
            (w, h, depth, colour), rows = decode_png(path)
            self.assertEqual((w, h, depth, colour), (sheet["widthPx"], sheet["heightPx"], 8, 6))
            self.assertEqual(len(rows), h * (1 + w * 4))
            self.assertFalse(os.path.exists(sheet["temp"]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
