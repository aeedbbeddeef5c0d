"""Shared pieces of the order sheet tests in the real window: designs with
pixels that show where every part of them went, the settings and library a
run starts from, and the checks of what a creation left in Order Sheets.

The sheets are read back with Pillow (Debian's python3-pil), a decoder that
owes nothing to Korvu's own PNG code, and every piece the record lists is
compared pixel for pixel with its design as the record says it was placed
(trimmed, and turned a quarter to the left when `turned`); everything else on
the sheet must be transparent."""
import json
import math
import os
import re
import struct

from PIL import Image

PX_PER_M_300DPI = 11811

RECORD_KEYS = ["name", "created", "dpi", "depth", "layoutMode", "fillGaps", "fillerCount", "settings", "items",
               "sheets"]
SETTINGS_KEYS = ["widthIn", "lengthIn", "padToLength", "edgeIn", "gapIn", "trim", "turn", "stripDust",
                 "layoutMode", "fillGaps"]
SHEET_KEYS = ["file", "widthIn", "lengthIn", "transfers", "fillerCount", "fillers", "fill", "mb", "pieces"]
PIECE_KEYS = ["customer", "file", "x", "y", "w", "h", "turned"]
ISO_UTC_MS = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")

# The sheet settings both tests use: a 4 in film cut at 3 in, so a handful of
# small designs needs two sheets, and nothing drawn on the film but the art.
SHEET_SETTINGS = {"widthIn": 4, "lengths": [3, 60], "lengthIn": 0, "padToLength": True, "edgeIn": 0.1,
                  "gapIn": 0.1, "trim": True, "layoutMode": "tight", "fillGaps": False, "drawCuts": False,
                  "drawLabels": False, "stripDust": True}


def design(w, h, seed, box=None):
    """An RGBA design whose every pixel differs from its neighbours and from
    its mirror images, so a piece copied from the wrong place, turned the
    wrong way or taken from another design never matches. Inside `box`
    (x, y, w, h; the whole image when none) alpha runs from 128 to 255;
    outside it the design is fully transparent, for the trim to take off."""
    bx, by, bw, bh = box or (0, 0, w, h)
    px = bytearray(w * h * 4)
    for y in range(by, by + bh):
        for x in range(bx, bx + bw):
            at = (y * w + x) * 4
            px[at:at + 4] = bytes(((x * 7 + seed * 53) & 255, (y * 5 + seed * 31) & 255, (x * y + seed) & 255,
                                   128 + ((x + 3 * y) & 127)))
    return Image.frombytes("RGBA", (w, h), bytes(px))


def save_design(path, image):
    """Saves the design at 300 DPI, so the sheet takes its pixels one for one."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path, dpi=(300, 300))


def write_settings(home, library, **extra):
    """settings.json in the program's config folder under `home`."""
    config = os.path.join(home, ".config", "com.korvu.gangsheet")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "settings.json"), "w") as f:
        json.dump({"library": library, **SHEET_SETTINGS, **extra}, f)
    return config


def wait_made(k, timeout=120):
    """Waits for the creation started in window `k` to end, and answers the
    result dialog's text; a creation that failed fails the caller with the
    error the sheet panel shows."""
    ended = k.wait_for("""const t = document.querySelector('#modal .modal-title');
        if (t && t.textContent === 'Gang sheet saved') return {made: document.getElementById('modal').innerText};
        const p = document.querySelector('.problems + .actgrid')?.previousElementSibling;
        return p ? {error: p.textContent} : null;""", timeout=timeout)
    if "error" in ended:
        raise AssertionError(f"the creation failed: {ended['error']}")
    return ended["made"]


def chunks(path):
    """The PNG's chunks as (type, body), CRCs unchecked (Pillow checks them)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, out = 8, []
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        out.append((kind, data[at + 8:at + 8 + n]))
        at += 12 + n
    return out


def half_up(x):
    return math.floor(x + 0.5)


def trimmed(image):
    """The design as a sheet carries it: cut to the box of its visible pixels."""
    return image.crop(image.getchannel("A").getbbox())


def expected_sheet(size, pieces, designs):
    """The sheet the record describes: transparent film with each piece's
    design pasted (not blended) at its place, turned a quarter to the left
    when the record says so."""
    sheet = Image.new("RGBA", size, (0, 0, 0, 0))
    for p in pieces:
        art = trimmed(designs[(p["customer"], p["file"])])
        if p["turned"]:
            art = art.transpose(Image.Transpose.ROTATE_90)
        assert art.size == (p["w"], p["h"]), (p, art.size)
        sheet.paste(art, (p["x"], p["y"]))
    return sheet


def first_difference(actual, expected):
    a, e = actual.tobytes(), expected.tobytes()
    w = actual.size[0]
    for i in range(0, len(a), 4):
        if a[i:i + 4] != e[i:i + 4]:
            return f"pixel {(i // 4) % w},{(i // 4) // w}: found {tuple(a[i:i + 4])}, expected {tuple(e[i:i + 4])}"
    return None


def check_order(test, orders, name, designs, items):
    """Checks the record "<name>.json" in `orders` and every sheet it names
    against `designs` ((customer, file) -> image) and the sheet `items`
    ((customer, file, qty) in sheet order). Answers the record."""
    with open(os.path.join(orders, f"{name}.json"), encoding="utf-8") as f:
        text = f.read()
    record = json.loads(text)
    test.assertEqual(text, json.dumps(record, indent=1, ensure_ascii=False), "one space per level, no other spacing")
    test.assertEqual(list(record), RECORD_KEYS)
    test.assertEqual(list(record["settings"]), SETTINGS_KEYS)
    test.assertEqual(record["name"], name)
    test.assertRegex(record["created"], ISO_UTC_MS)
    test.assertEqual((record["dpi"], record["depth"], record["layoutMode"], record["fillGaps"], record["fillerCount"]),
                     (300, 8, "tight", False, 0))
    test.assertEqual(record["settings"], {"widthIn": 4, "lengthIn": 3, "padToLength": True, "edgeIn": 0.1,
                                          "gapIn": 0.1, "trim": True, "turn": True, "stripDust": True,
                                          "layoutMode": "tight", "fillGaps": False})
    test.assertEqual(record["items"], [{"customer": c, "file": f, "qty": q} for c, f, q in items])

    n = len(record["sheets"])
    files = [f"{name}.png"] if n == 1 else [f"{name}-{k}of{n}.png" for k in range(1, n + 1)]
    test.assertEqual([s["file"] for s in record["sheets"]], files)
    copies = {}
    for s in record["sheets"]:
        test.assertEqual(list(s), SHEET_KEYS)
        path = os.path.join(orders, s["file"])
        parts = dict(chunks(path))
        test.assertEqual(parts[b"pHYs"], struct.pack(">IIB", PX_PER_M_300DPI, PX_PER_M_300DPI, 1), s["file"])
        with Image.open(path) as im:
            im.load()
            test.assertEqual(im.mode, "RGBA", s["file"])
            sheet = im.copy()
        w, h = sheet.size
        test.assertEqual((w, h), (round(s["widthIn"] * 300), round(s["lengthIn"] * 300)), s["file"])
        test.assertEqual((w, h), (1200, 900), "4 in wide, padded to the 3 in length")
        pieces = s["pieces"]
        for p in pieces:
            test.assertEqual(list(p), PIECE_KEYS)
            copies[(p["customer"], p["file"])] = copies.get((p["customer"], p["file"]), 0) + 1
        test.assertEqual([p["y"] for p in pieces], sorted(p["y"] for p in pieces), "ordered by their top edge")
        edge = 30  # 0.1 in
        for i, p in enumerate(pieces):
            test.assertTrue(edge <= p["x"] and p["x"] + p["w"] <= w - edge and edge <= p["y"]
                            and p["y"] + p["h"] <= h - edge, f"{p} inside the margins")
            for q in pieces[:i]:
                apart = (p["x"] >= q["x"] + q["w"] or q["x"] >= p["x"] + p["w"] or p["y"] >= q["y"] + q["h"]
                         or q["y"] >= p["y"] + p["h"])
                test.assertTrue(apart, f"{p} overlaps {q}")
        test.assertEqual((s["transfers"], s["fillerCount"], s["fillers"]), (len(pieces), 0, []))
        test.assertEqual(s["fill"], half_up(sum(p["w"] * p["h"] for p in pieces) / (w * h) * 100))
        test.assertEqual(s["mb"], half_up(os.path.getsize(path) / 104857.6) / 10)
        want = expected_sheet((w, h), pieces, designs)
        if sheet.tobytes() != want.tobytes():
            test.fail(f"{s['file']}: {first_difference(sheet, want)}")
    test.assertEqual(copies, {(c, f): q for c, f, q in items}, "every copy ordered is on a sheet, once")
    return record
