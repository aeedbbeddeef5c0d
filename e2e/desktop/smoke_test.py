"""Smoke test of the real desktop program under Xvfb (run with xvfb-run -a):
the window starts, the page loads, the bridge answers, folders are made, and
closing the window ends the program with status 0 after the page has flushed."""
import os
import shutil
import subprocess
import time
import unittest

from webdriver import KorvuSession, korvu_binary, korvu_window_ids, x_minimize, x_restore, x_set_focus


class DesktopSmoke(unittest.TestCase):
    def setUp(self):
        self.k = KorvuSession()
        # A desktop whose XDG documents folder is set, as on most Linux desktops.
        config = os.path.join(self.k.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME/Documents"\n')
        self.k.start()
        self.addCleanup(self.k.cleanup)
        self.k.wait_for("return document.readyState === 'complete'")

    def test_window_page_bridge_and_close(self):
        k = self.k
        self.assertEqual(k.title(), "Korvu \u2014 DTF Gang Sheets")
        rect = k.window_rect()
        self.assertEqual((rect["width"], rect["height"]), (1440, 920))
        self.assertTrue(k.run("return typeof globalThis.korvuHost?.invoke === 'function'"))
        window = self.check_window_properties()

        # The page hears the window being hidden and coming back to the front.
        k.run("window.__events = []; globalThis.__korvuHostEvent = (kind, detail) => __events.push([kind, detail]);")
        x_minimize(int(window, 16))
        k.wait_for("return __events.some(([kind]) => kind === 'hide')")
        x_restore(int(window, 16))
        x_set_focus(0)
        time.sleep(0.3)
        x_set_focus(int(window, 16))
        k.wait_for("return __events.some(([kind]) => kind === 'focus')")

        # Files dragged in from another program reach the page as paths; the view does not navigate.
        dropped = [os.path.join(k.home, "Tiger Zoë.png"), os.path.join(k.home, "b.PNG")]
        for path in dropped:
            with open(path, "wb") as f:
                f.write(b"x")
        k.run("__events.length = 0;")
        source = os.path.join(os.path.dirname(os.path.abspath(k.binary)), "korvu_drag_source")
        subprocess.run([source, "600", "400", *dropped], check=True, timeout=60)
        k.wait_for("return __events.some(([kind]) => kind === 'drop')")
        events = k.run("return __events.filter(([kind]) => kind === 'hover' || kind === 'drop')")
        self.assertEqual(events, [["hover", True], ["hover", False], ["drop", dropped]])
        self.assertEqual(k.run("return location.href"), "korvu://localhost/index.html")

        served = k.run_async("""
            const page = await fetch('index.html');
            const missing = await fetch('no/such/file.js');
            const get = await fetch('ipc/app_paths');
            await WebAssembly.compileStreaming(fetch('engine.wasm'));  // content type and policy allow it
            return {type: page.headers.get('Content-Type'), policy: page.headers.get('Content-Security-Policy'),
                    missing: missing.status, get: get.status};
        """)["ok"]
        self.assertEqual(served["type"], "text/html; charset=utf-8")
        self.assertIn("script-src 'self' 'wasm-unsafe-eval'", served["policy"])
        self.assertIn("default-src 'self'", served["policy"])
        self.assertEqual((served["missing"], served["get"]), (404, 405))

        paths = k.run_async("return await korvuHost.invoke('app_paths')")
        self.assertEqual(paths["ok"], {
            "defaultLibrary": os.path.join(k.home, "Documents", "DTF Gang Sheets"),
            "config": os.path.join(k.home, ".config", "com.korvu.gangsheet"),
            "sep": "/",
        })

        library = paths["ok"]["defaultLibrary"]
        made = k.run_async("""
            const [lib] = args;
            await korvuHost.invoke('make_dir', {path: lib + '/Customers'});
            await korvuHost.invoke('make_dir', {path: lib + '/Order Sheets'});
            return (await korvuHost.invoke('list_dir', {path: lib})).map(e => [e.name, e.is_dir]).sort();
        """, library)
        self.assertEqual(made["ok"], [["Customers", True], ["Order Sheets", True]])
        self.assertTrue(os.path.isdir(os.path.join(library, "Customers")))

        # Raw bytes both ways, the path header percent-encoded, new-only refused the second time.
        target = library + "/Customers/Zoë #1/a%b.png"
        raw = k.run_async("""
            const [path] = args;
            const enc = s => Array.from(new TextEncoder().encode(s), b =>
                /[A-Za-z0-9\\-_.!~*'()]/.test(String.fromCharCode(b)) ? String.fromCharCode(b)
                : '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');
            const bytes = new Uint8Array(256).map((_, i) => i);
            await korvuHost.invokeRaw('write_bytes', bytes, {path: enc(path), 'new-only': '1'});
            let again = null;
            try { await korvuHost.invokeRaw('write_bytes', bytes, {path: enc(path), 'new-only': '1'}); }
            catch (e) { again = e; }
            const back = await korvuHost.invoke('read_bytes', {path});
            const head = await korvuHost.invoke('read_head', {path, len: 4});
            return {again, same: back instanceof Uint8Array && back.every((b, i) => b === i) && back.length === 256,
                    head: Array.from(head)};
        """, target)
        self.assertEqual(raw["ok"], {"again": f"exists:{target} is already there", "same": True, "head": [0, 1, 2, 3]})
        with open(target, "rb") as f:
            self.assertEqual(f.read(), bytes(range(256)))

        refused = k.run_async("return await korvuHost.invoke('format_disk', {})")
        self.assertEqual(refused, {"error": "Unknown command: format_disk"})
        missing = k.run_async("return await korvuHost.invoke('read_text', {})")
        self.assertEqual(missing, {"error": "Bad arguments for read_text: missing path"})
        failed = k.run_async("return await korvuHost.invoke('read_bytes', {path: args[0]})", library + "/nope")
        self.assertEqual(failed, {"error": f"Can't read {library}/nope: No such file or directory (os error 2)"})

        # Closing: the page hears "close", saves, says close_ready; only then does the program end.
        sheet = os.path.join(paths["ok"]["config"], "current-sheet.json")
        k.run("""
            globalThis.__korvuHostEvent = (kind) => {
              if (kind !== 'close') return;
              setTimeout(async () => {
                await korvuHost.invoke('write_text', {path: arguments[0], text: '{"items":[]}'});
                await korvuHost.invoke('close_ready');
              }, 300);
            };
        """, sheet)
        k.close_window()
        self.assertEqual(k.exit_status(), 0)
        with open(sheet) as f:
            self.assertEqual(f.read(), '{"items":[]}')

    def check_window_properties(self):
        """The settings the window manager sees: title with its em dash, role, minimum size."""
        self.assertTrue(shutil.which("xwininfo") and shutil.which("xprop"), "x11-utils is missing (scripts/install-deps)")
        ids = korvu_window_ids()
        props = [subprocess.run(["xprop", "-id", i, "_NET_WM_NAME", "WM_WINDOW_ROLE", "WM_NORMAL_HINTS"],
                                capture_output=True, text=True, env={**os.environ, "LANG": "C.UTF-8"}).stdout
                 for i in ids]
        main = [p for p in props if 'WM_WINDOW_ROLE(STRING) = "main"' in p]
        self.assertEqual(len(main), 1, props)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Korvu \u2014 DTF Gang Sheets"', main[0])
        self.assertIn("program specified minimum size: 900 by 600", main[0])
        return ids[props.index(main[0])]

    def test_close_without_close_ready_ends_after_a_short_wait(self):
        k = self.k
        k.run("globalThis.__korvuHostEvent = () => {};")  # hears "close" but never answers
        k.close_window()
        self.assertEqual(k.exit_status(), 0)  # the host stopped waiting by itself


class StartFailure(unittest.TestCase):
    def test_no_display_is_reported_with_a_non_zero_status(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        run = subprocess.run([korvu_binary()], env=env, capture_output=True, text=True, timeout=30)
        self.assertNotEqual(run.returncode, 0)
        self.assertTrue(run.stderr.startswith("error while running the app"), run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
