"""Design facts in the real desktop program under Xvfb (run with xvfb-run -a):
a customer folder of PNGs on disk, the facts pass run through the page, and
".designs.json" and the ".thumbs" PNGs as the host wrote them."""
import json
import os
import struct
import unittest
import zlib

from webdriver import KorvuSession

CUSTOMER = "Acme Zoë"


def png(w, h, box=None, dpi=300.0):
    """An 8-bit RGBA PNG, opaque inside box (x, y, w, h) and clear elsewhere;
    without dpi, no pHYs chunk."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    bx, by, bw, bh = box or (0, 0, w, h)
    clear = b"\0" * (w * 4)
    art = b"\0" * (bx * 4) + b"\x28\x50\xc8\xff" * bw + b"\0" * ((w - bx - bw) * 4)
    raw = b"".join(b"\0" + (art if by <= y < by + bh else clear) for y in range(h))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    if dpi:
        ppm = round(dpi / 0.0254)
        out += chunk(b"pHYs", struct.pack(">IIB", ppm, ppm, 1))
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class DesignFactsOnDisk(unittest.TestCase):
    def setUp(self):
        self.k = KorvuSession()
        self.addCleanup(self.k.cleanup)
        self.library = os.path.join(self.k.work, "Shop Library")
        self.folder = os.path.join(self.library, "Customers", CUSTOMER)
        os.makedirs(self.folder)
        designs = {
            "logo.png": png(60, 40, (4, 4, 52, 32)),
            "banner.png": png(1000, 500, (100, 50, 800, 400)),
            "no dpi.png": png(30, 30, dpi=None),
            "notes.png": b"not a picture",
        }
        for name, data in designs.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        # A facts file from an older release, with a member of its own.
        with open(os.path.join(self.folder, ".designs.json"), "w") as f:
            json.dump({"files": {"gone.png": {"v": 2}}, "owner": "front desk"}, f)
        config = os.path.join(self.k.home, ".config", "com.korvu.gangsheet")
        os.makedirs(config)
        with open(os.path.join(config, "settings.json"), "w") as f:
            json.dump({"library": self.library}, f)
        self.k.start()
        self.k.wait_for("return document.documentElement.dataset.ready === '1'")

    def inspect_available(self):
        probe = self.k.run_async("return await korvuHost.invoke('inspect_design', {path: args[0], thumb: null})",
                                 os.path.join(self.folder, "logo.png"))
        return not str(probe.get("error", "")).startswith("Unknown command")

    def test_facts_pass_writes_the_facts_file_and_thumbnails(self):
        if not self.inspect_available():
            self.skipTest("this build of the host has no inspect_design command")
        k = self.k
        run = k.run_async("""
            const [customer, dir] = args;
            const entries = (await Backend.listDir(dir))
              .filter(e => !e.is_dir && !e.name.startsWith('.') && /\\.png$/i.test(e.name))
              .map(e => ({file: e.name, size: e.size, modified: e.modified}));
            const seen = [];
            const result = await KorvuApp.facts.ensureInfos(customer, entries, {onFacts: e => seen.push(e.file)});
            return {result, seen: seen.sort(), entries};
        """, CUSTOMER, self.folder, timeout=120)
        self.assertNotIn("error", run, run)
        out = run["ok"]
        self.assertEqual(out["result"], {"changed": True, "stopped": False})
        self.assertEqual(out["seen"], ["banner.png", "logo.png", "no dpi.png", "notes.png"])

        with open(os.path.join(self.folder, ".designs.json"), encoding="utf-8") as f:
            text = f.read()
        saved = json.loads(text)
        # Written by the page: 1-space indentation, files first, the old member kept.
        self.assertEqual(text, json.dumps(saved, indent=1, ensure_ascii=False))
        self.assertEqual(list(saved), ["files", "owner"])
        self.assertEqual(saved["owner"], "front desk")
        files = saved["files"]
        self.assertEqual(sorted(files), ["banner.png", "gone.png", "logo.png", "no dpi.png", "notes.png"])

        listed = {e["file"]: e for e in out["entries"]}
        for name in ["banner.png", "logo.png", "no dpi.png", "notes.png"]:
            facts = files[name]
            self.assertEqual((facts["v"], facts["size"], facts["modified"]),
                             (3, os.path.getsize(os.path.join(self.folder, name)), listed[name]["modified"]), name)
        srgb = {"kind": "none", "space": "RGB ", "name": "no profile", "srgbLike": True, "key": "srgb"}
        logo = files["logo.png"]
        self.assertEqual(list(logo), ["v", "size", "modified", "w", "h", "dpi", "depth", "profile",
                                      "trim", "halo", "softPct", "exact", "tscale"])
        self.assertEqual({k: logo[k] for k in ["w", "h", "dpi", "depth", "profile", "trim", "exact", "tscale"]},
                         {"w": 60, "h": 40, "dpi": 300, "depth": 8, "profile": srgb,
                          "trim": {"x": 4, "y": 4, "w": 52, "h": 32}, "exact": True, "tscale": 1})
        self.assertEqual((files["banner.png"]["trim"], files["banner.png"]["tscale"]),
                         ({"x": 100, "y": 50, "w": 800, "h": 400}, 0.4))
        self.assertIsNone(files["no dpi.png"]["dpi"])
        self.assertEqual(files["notes.png"]["error"], "not a PNG file")
        self.assertNotIn("w", files["notes.png"])

        thumbs = os.path.join(self.folder, ".thumbs")
        self.assertEqual(sorted(os.listdir(thumbs)), ["banner.png", "logo.png", "no dpi.png"])
        self.assertEqual(png_size(os.path.join(thumbs, "banner.png")), (400, 200))
        self.assertEqual(png_size(os.path.join(thumbs, "logo.png")), (60, 40))

        # A second pass finds everything fresh; a deleted thumbnail is made again.
        os.remove(os.path.join(thumbs, "logo.png"))
        again = k.run_async("""
            const [customer, entries] = args;
            const changed = [];
            const result = await KorvuApp.facts.ensureInfos(customer, entries, {onFacts: (e, f, replaced) => replaced && changed.push(e.file)});
            return {result, changed: changed.sort()};
        """, CUSTOMER, out["entries"], timeout=120)["ok"]
        # notes.png failed, so it is read again each time.
        self.assertEqual(again, {"result": {"changed": True, "stopped": False}, "changed": ["logo.png", "notes.png"]})
        self.assertEqual(png_size(os.path.join(thumbs, "logo.png")), (60, 40))


if __name__ == "__main__":
    unittest.main(verbosity=2)
