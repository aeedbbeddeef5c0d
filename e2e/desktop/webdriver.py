"""A small W3C WebDriver client for driving the real Korvu window through
WebKitWebDriver (package webkit2gtk-driver), with only the standard library.

WebKitWebDriver starts the program itself, with WebKit's WEBKIT_INSPECTOR_SERVER
variable set; the program then allows automation and hands the session its one
web view. The program is started through a small wrapper that records its exit
status, so a test can check how it ended.
"""
import ctypes
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def korvu_binary() -> str:
    path = os.environ.get("KORVU_BIN", os.path.join(ROOT, "build", "native", "host", "korvu"))
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"no korvu program at {path} (set KORVU_BIN)")
    return path


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(RuntimeError):
    pass


class KorvuSession:
    """One run of the program under WebDriver, in a temporary home folder."""

    def __init__(self, binary=None, home=None):
        self.binary = binary or korvu_binary()
        self.work = tempfile.mkdtemp(prefix="korvu-desktop-")
        self.home = home or os.path.join(self.work, "home")
        os.makedirs(self.home, exist_ok=True)
        self.status_file = os.path.join(self.work, "exit-status")
        self.driver = None
        self.session = None

    # -- lifecycle -------------------------------------------------------
    def start(self):
        wrapper = os.path.join(self.work, "korvu-wrapper")
        with open(wrapper, "w") as f:
            # The driver adds options of its own; the program takes none.
            f.write(f'#!/bin/sh\n"{self.binary}"\necho $? > "{self.status_file}"\n')
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IEXEC)

        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["HOME"] = self.home
        env.setdefault("NO_AT_BRIDGE", "1")
        env["GTK_A11Y"] = "none"
        self.port = free_port()
        self.driver_log = open(os.path.join(self.work, "driver.log"), "w")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"],
                                       env=env, stdout=self.driver_log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        deadline = time.time() + 20
        while True:
            try:
                if self._http("GET", "/status").get("ready"):
                    break
            except (OSError, WebDriverError):
                pass
            if time.time() > deadline:
                raise RuntimeError("WebKitWebDriver did not become ready")
            time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": wrapper, "args": []}}}}
        self.session = self._http("POST", "/session", caps)["sessionId"]
        return self

    def stop(self):
        if self.session:
            try:
                self._http("DELETE", f"/session/{self.session}")
            except (OSError, WebDriverError):
                pass
            self.session = None
        if self.driver:
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
            self.driver = None
            self.driver_log.close()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.cleanup()

    # -- WebDriver commands ---------------------------------------------
    def _http(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                answer = json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            raise WebDriverError(f"{method} {path}: {e.code} {e.read().decode(errors='replace')}") from None
        return answer.get("value", answer)

    def _cmd(self, method, path, body=None, timeout=60):
        return self._http(method, f"/session/{self.session}{path}", body, timeout)

    def run(self, script, *args):
        """Runs a synchronous script in the page and returns its value."""
        return self._cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, body, *args, timeout=60):
        """Runs `body` as the inside of an async function with `args` bound as
        `args`; returns its value, or {"error": text} when it throws."""
        script = ("const done = arguments[arguments.length - 1];"
                  "const args = Array.from(arguments).slice(0, -1);"
                  f"(async () => {{ {body} }})().then(v => done({{ok: v === undefined ? null : v}}),"
                  " e => done({error: typeof e === 'string' ? e : String(e && e.message || e)}));")
        self._cmd("POST", "/timeouts", {"script": int(timeout * 1000)})
        return self._cmd("POST", "/execute/async", {"script": script, "args": list(args)}, timeout + 10)

    def wait_for(self, script, timeout=30):
        deadline = time.time() + timeout
        while True:
            try:
                value = self.run(script)
                if value:
                    return value
            except WebDriverError:
                pass
            if time.time() > deadline:
                raise TimeoutError(f"page never satisfied: {script}")
            time.sleep(0.1)

    def title(self):
        return self._cmd("GET", "/title")

    def window_rect(self):
        return self._cmd("GET", "/window/rect")

    def close_window(self):
        """Asks the window to close (as its close button does); the program
        ends when the window is gone."""
        try:
            self._cmd("DELETE", "/window", timeout=30)
        except (OSError, WebDriverError):
            pass

    def exit_status(self, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        return None


def korvu_window_ids():
    """The X window ids of the program's toplevels (xwininfo from x11-utils)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return re.findall(r'^\s*(0x[0-9a-f]+) .*\("korvu" "Korvu"\)', tree, re.M)


def _x11(call):
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = ctypes.c_void_p(x11.XOpenDisplay(None))
    call(x11, display)
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def x_set_focus(window: int):
    """Moves the keyboard focus as a window manager would (0 = nowhere)."""
    _x11(lambda x11, d: x11.XSetInputFocus(d, ctypes.c_ulong(window), 1, 0))  # RevertToPointerRoot, CurrentTime


def x_minimize(window: int):
    """Unmaps the window from outside, as window managers do when they minimise it."""
    _x11(lambda x11, d: x11.XUnmapWindow(d, ctypes.c_ulong(window)))


def x_restore(window: int):
    _x11(lambda x11, d: x11.XMapWindow(d, ctypes.c_ulong(window)))
