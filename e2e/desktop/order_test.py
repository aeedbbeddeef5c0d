"""An order made in the real window under Xvfb (run with xvfb-run -a) as the
operator makes it: customers opened from the list, designs added with their
quantities, the sheet named, a 3 in length picked so the copies need two
sheets, and "Send to RIP hot folder" pressed. Then, on disk: the record, both
sheet PNGs decoded by Pillow and compared pixel for pixel with the designs,
the copies in the hot folder, and a second sending from the result dialog
that numbers its copies instead of replacing the first. Last, "Done" takes
the copies off the saved sheet and the history lists the order."""
import calendar
import filecmp
import json
import os
import time
import unittest

from webdriver import KorvuSession
from order_sheets import check_order, design, save_design, wait_made, write_settings

NAME = "Rush order"
# customer, file, design, quantity: in the order they go on the sheet. The
# tall design is longer than the 3 in sheet holds, so it can only go on
# turned; the badge has transparent margins for the trim to take off.
ORDER = [
    ("Acme", "wide.png", design(900, 250, 1), 2),
    ("Acme", "tall.png", design(250, 1000, 2), 2),
    ("Acme", "badge.png", design(300, 300, 3, box=(50, 30, 200, 220)), 2),
    ("Zoë Prints", "star.png", design(200, 200, 4), 1),
]


def saved_sheet(path, timeout=10):
    """current-sheet.json once it holds an empty sheet, or as it is at the
    deadline (the dialog closes before the save ends)."""
    deadline = time.time() + timeout
    while True:
        with open(path) as f:
            sheet = json.load(f)
        if not sheet.get("items") or time.time() > deadline:
            return sheet
        time.sleep(0.1)


class OrderInTheWindow(unittest.TestCase):
    def setUp(self):
        self.k = KorvuSession()
        self.addCleanup(self.k.cleanup)
        self.library = os.path.join(self.k.work, "Shop Library")
        self.orders = os.path.join(self.library, "Order Sheets")
        self.hot = os.path.join(self.k.work, "RIP hot")
        os.makedirs(self.hot)
        for customer, file, image, _ in ORDER:
            save_design(os.path.join(self.library, "Customers", customer, file), image)
        write_settings(self.k.home, self.library, hotFolder=self.hot)
        self.k.start()
        self.k.wait_for("return document.documentElement.dataset.ready === '1'")

    def open_customer(self, name):
        k = self.k
        k.wait_for(f"return document.querySelector(\".cust[data-name='{name}']\") !== null")
        k.run(f"document.querySelector(\".cust[data-name='{name}']\").click()")

    def add(self, file, qty):
        k = self.k
        card = f".dcard[data-file='{file}']"
        k.wait_for(f"return document.querySelector(\"{card} button[data-act=addToSheet]\") !== null", timeout=60)
        k.run(f"""const f = document.querySelector("{card} input.qty");
                  f.value = '{qty}'; f.dispatchEvent(new Event('input', {{bubbles: true}}));
                  document.querySelector("{card} button[data-act=addToSheet]").click();""")
        k.wait_for(f"return document.querySelector(\"{card} .dsize b\")?.textContent === '{qty}'")

    def test_two_sheet_order_sent_to_the_hot_folder(self):
        k = self.k
        for customer in dict.fromkeys(c for c, *_ in ORDER):
            self.open_customer(customer)
            for c, file, _, qty in ORDER:
                if c == customer:
                    self.add(file, qty)
        k.run(f"""const f = document.querySelector('input.namefield');
                  f.value = '{NAME}'; f.dispatchEvent(new Event('input', {{bubbles: true}}));
                  const l = document.querySelector('select.lenpick');
                  l.value = '3'; l.dispatchEvent(new Event('change', {{bubbles: true}}));""")
        hot_button = "button[data-act=createSheet][data-then=hot]"
        k.wait_for(f"const b = document.querySelector('{hot_button}'); return b && !b.disabled")
        started = time.time()
        k.run(f"document.querySelector('{hot_button}').click()")
        dialog = wait_made(k)
        self.assertIn("Sent to the RIP hot folder.", dialog)
        self.assertIn(f"Saved in Order Sheets as {NAME}-1of2.png (", dialog)
        self.assertIn("on 2 sheets", dialog)

        designs = {(c, f): image for c, f, image, _ in ORDER}
        record = check_order(self, self.orders, NAME, designs, [(c, f, q) for c, f, _, q in ORDER])
        self.assertEqual(len(record["sheets"]), 2)
        self.assertTrue(any(p["turned"] for s in record["sheets"] for p in s["pieces"]), "the tall design is turned")
        self.assertEqual(sorted(n for n in os.listdir(self.orders)),
                         [f"{NAME}-1of2.png", f"{NAME}-2of2.png", f"{NAME}.json"], "no temporaries left behind")
        created = calendar.timegm(time.strptime(record["created"][:19], "%Y-%m-%dT%H:%M:%S"))
        self.assertLessEqual(abs(created - started), 120)

        sheets = [s["file"] for s in record["sheets"]]
        self.assertEqual(sorted(os.listdir(self.hot)), sheets)
        for f in sheets:
            self.assertTrue(filecmp.cmp(os.path.join(self.orders, f), os.path.join(self.hot, f), shallow=False), f)

        # Sending again from the dialog keeps the copies the RIP may be printing.
        k.run("document.querySelector('#modal button[data-act=hotSheet]').click()")
        k.wait_for(f"return document.getElementById('toast').textContent === 'Sent {NAME} to the RIP hot folder.'")
        again = [f"{NAME}-1of2 (2).png", f"{NAME}-2of2 (2).png"]
        self.assertEqual(sorted(os.listdir(self.hot)), sorted(sheets + again))
        for f, g in zip(sheets, again):
            self.assertTrue(filecmp.cmp(os.path.join(self.orders, f), os.path.join(self.hot, g), shallow=False), g)

        # Done: the made copies come off the sheet (saved at once), and the
        # history lists the order from its record.
        k.run("document.querySelector('#modal button[data-act=clearAfter]').click()")
        k.wait_for("return !document.querySelector('#modal .modal-title')")
        self.assertEqual(saved_sheet(os.path.join(self.k.home, ".config", "com.korvu.gangsheet", "current-sheet.json")),
                         {"name": "", "items": []})
        k.run("document.querySelector('.tabs .tab[data-view=sheets]').click()")
        row = f".hrow[data-name='{NAME}']"
        k.wait_for(f"return document.querySelector(\"{row}\") !== null")
        self.assertTrue(k.run(f"return document.querySelector(\"{row} .hsub\").textContent")
                        .endswith(" · 7 transfers · 2 sheets · 4 × 6 in"))
        self.assertEqual(k.run(f"return document.querySelector(\"{row} .hcust\").textContent"), "Acme, Zoë Prints")


if __name__ == "__main__":
    unittest.main(verbosity=2)
