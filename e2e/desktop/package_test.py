"""Checks of the Debian package (run with xvfb-run -a, after `make package`):
its metadata and file list, the desktop entry and metainfo by their validators,
the icons, and the installed program starting from a root unpacked with
dpkg-deb -x (nothing is installed on the machine) until its window shows."""
import configparser
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP_ID = "com.korvu.gangsheet"
TITLE = "Korvu \u2014 DTF Gang Sheets"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]


def package_file() -> str:
    path = os.environ.get("KORVU_DEB")
    if path:
        return path
    debs = glob.glob(os.path.join(ROOT, "build", "package", "korvu_*.deb"))
    if len(debs) != 1:
        raise RuntimeError(f"expected one package in build/package, found {debs} (make package, or set KORVU_DEB)")
    return debs[0]


def run(*args, **kw) -> str:
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=120, **kw).stdout


def png_size(path: str):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    return struct.unpack(">II", head[16:24])


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package_file()
        cls.root = tempfile.mkdtemp(prefix="korvu-package-")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name: str) -> str:
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_metadata(self):
        self.assertEqual(self.field("Package"), "korvu")
        self.assertEqual(self.field("Version"), "1.0.0")
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertTrue(self.field("Description").startswith("Shop-only DTF gang sheet builder\n"))
        # Computed from the binaries by dpkg-shlibdeps: the libraries korvu links, with versions.
        depends = self.field("Depends")
        for lib in (r"libwebkit2gtk-4\.1-0", r"libgtk-3-0", r"libicu\d+", r"libdeflate0", r"libbrotli1", r"libc6"):
            self.assertRegex(depends, rf"(^|, ){lib}(t64)?( \(>= [^)]+\))?(,|$)")
        self.assertIn("Maintainer", run("dpkg-deb", "-I", self.deb))

    def test_files(self):
        listing = run("dpkg-deb", "-c", self.deb)
        files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
        expected = sorted(
            ["./usr/bin/korvu", "./usr/bin/korvu-cli",
             f"./usr/share/applications/{APP_ID}.desktop", f"./usr/share/metainfo/{APP_ID}.metainfo.xml"]
            + [f"./usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES])
        self.assertEqual(files, expected)  # nothing else: no tests, benchmarks or headers
        for line in listing.splitlines():
            mode, owner = line.split()[:2]
            self.assertEqual(owner, "root/root", line)
            if line.endswith("/usr/bin/korvu") or line.endswith("/usr/bin/korvu-cli"):
                self.assertEqual(mode, "-rwxr-xr-x", line)
        for s in ICON_SIZES:
            self.assertEqual(png_size(f"{self.root}/usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png"), (s, s))

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = f"{self.root}/usr/share/applications/{APP_ID}.desktop"
        checked = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        # Hints are advice; errors and warnings are not let through.
        self.assertNotRegex(checked.stdout, r": (error|warning):")
        # The metainfo, with the desktop entry and icons it names, as installed.
        tree = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", self.root],
                              capture_output=True, text=True)
        self.assertEqual(tree.returncode, 0, tree.stdout + tree.stderr)

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop, encoding="utf-8")
        e = entry["Desktop Entry"]
        self.assertEqual(e["Name"], "Korvu")
        self.assertEqual(e["Exec"], "korvu")
        self.assertEqual(e["Icon"], APP_ID)
        self.assertEqual(e["Categories"], "Graphics;Printing;")
        self.assertTrue(e["Comment"])


class InstalledProgram(unittest.TestCase):
    """The unpacked /usr/bin/korvu starts, shows its window, and the window's
    class is the one the desktop entry names, so docks group it there."""

    def setUp(self):
        self.assertTrue(os.environ.get("DISPLAY"), "run under xvfb-run -a")
        self.work = tempfile.mkdtemp(prefix="korvu-installed-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.root = os.path.join(self.work, "root")
        run("dpkg-deb", "-x", package_file(), self.root)

    def window_ids(self):
        tree = run("xwininfo", "-root", "-tree")
        return re.findall(r'^\s*(0x[0-9a-f]+) "' + re.escape(TITLE) + r'"', tree, re.M)

    def test_starts_from_the_unpacked_package_and_shows_its_window(self):
        home = os.path.join(self.work, "home")
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "WEBKIT_INSPECTOR_SERVER"}
        env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                   XDG_CACHE_HOME=f"{home}/.cache", XDG_RUNTIME_DIR=os.path.join(self.work, "run"),
                   LANG="C.UTF-8")
        for d in (home, env["XDG_RUNTIME_DIR"]):
            os.makedirs(d, mode=0o700)
        program = os.path.join(self.root, "usr", "bin", "korvu")
        self.log = os.path.join(self.work, "output.txt")
        with open(self.log, "wb") as log:
            proc = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.stop, proc)

        deadline = time.time() + 60
        ids = []
        while not ids and time.time() < deadline and proc.poll() is None:
            time.sleep(0.2)
            ids = self.window_ids()
        self.assertTrue(ids, f"no window titled {TITLE!r}; program output: {self.output(proc)}")
        props = run("xprop", "-id", ids[0], "WM_CLASS", "_NET_WM_PID", env={**os.environ, "LANG": "C.UTF-8"})
        self.assertIn(f"_NET_WM_PID(CARDINAL) = {proc.pid}", props)  # this program's window, not another's

        entry = configparser.ConfigParser(interpolation=None)
        entry.read(f"{self.root}/usr/share/applications/{APP_ID}.desktop", encoding="utf-8")
        wm_class = entry["Desktop Entry"]["StartupWMClass"]
        self.assertRegex(props, rf'WM_CLASS\(STRING\) = "{re.escape(wm_class)}", ')

        # Closing: the window asks the page, which saves and answers; the program then ends cleanly.
        self.close_window(int(ids[0], 16))
        self.assertEqual(proc.wait(timeout=30), 0, self.output(proc))

    @staticmethod
    def close_window(window: int):
        """Sends WM_DELETE_WINDOW, as a window manager does for the close button."""
        import ctypes

        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XInternAtom.restype = ctypes.c_ulong
        display = ctypes.c_void_p(x11.XOpenDisplay(None))

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, ctypes.c_ulong(window), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        x11.XCloseDisplay(display)

    def output(self, proc) -> str:
        with open(self.log, errors="replace") as f:
            return f.read()[-4000:]

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
