#!/usr/bin/env python3
"""The sign-in journey through the real window: the loopback-pinned launcher on an X server of its
own, driven by synthetic keys and clicks, against the login server in its plain mode on loopback.
A private session bus with an unlocked keyring daemon holds the stored session, and a private home
holds everything else. Each step leaves a screenshot.

Arguments: tovik_launcher_loopback, login-server, the loopback certificate folder, the assets folder,
the screenshot folder, the loopback service's certificate folder and its port (both compiled into the
program: the legal texts are served there by nginx)."""
import json
import os
import re
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

LAUNCHER, SERVER, CERT_DIR, ASSETS, SHOTS, SERVICE_DIR, SERVICE_PORT = sys.argv[1:8]
del sys.argv[1:8]


def end_with_parent():
    """Run in a child before it starts: it is killed when the test ends, also when the test itself is
    killed (a time limit), so no launcher or server outlives the run."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
HTTPS_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "https-fixture")

WIDTH, HEIGHT = 1280, 720
SIDEBAR = (0, 0, 355, HEIGHT)  # x, y, width, height: the forms live here
SIGN_UP_BUTTON = (644, 609, 331, 44)  # the terms overlay's
SIGN_OUT_LINK = (177, 437)  # the account panel's
TITLE = "Tovik Launcher"

EMAIL = "journey@gmail.com"
PASSWORD = "Quiet-river-2931"
NEW_PASSWORD = "Amber-lantern-7745"
NEW_EMAIL = "newcomer@gmail.com"
NEW_ACCOUNT_PASSWORD = "Silver-meadow-5820"
REVIEW_EMAIL = "review@gmail.com"
BANNED_EMAIL = "banned@gmail.com"
KICKED_EMAIL = "kicked@gmail.com"
OTHER_PASSWORD = "Copper-harbor-6614"


def eventually(pred, limit=20.0, step=0.1):
    deadline = time.monotonic() + limit
    while True:
        value = pred()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def write_png(path, rgb, width, height):
    """8-bit RGB, no interlace; every row with filter 0."""
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


class Shot:
    """The whole screen as RGB bytes."""

    def __init__(self, rgb):
        self.rgb = rgb

    def pixels_differing(self, other, box):
        x0, y0, w, h = box
        n = 0
        for y in range(y0, y0 + h):
            a = self.rgb[(y * WIDTH + x0) * 3:(y * WIDTH + x0 + w) * 3]
            b = other.rgb[(y * WIDTH + x0) * 3:(y * WIDTH + x0 + w) * 3]
            if a != b:
                n += sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
        return n


def accent_box(shot):
    """x0, y0, x1, y1 of the sidebar's pixels in the primary buttons' colour (the e-mail form's
    submit button), or None."""
    accent = shot_pixel(SignInJourney.email_form, 80, 500)
    xs, ys = [], []
    for y in range(0, HEIGHT, 2):
        for x in range(0, SIDEBAR[2], 2):
            if shot_pixel(shot, x, y) == accent:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if len(xs) > 200 else None


def shot_pixel(shot, x, y):
    i = (y * WIDTH + x) * 3
    return shot.rgb[i:i + 3]


class LoginServer:
    """tools/login-server in its plain mode with the loopback certificate; its output is read on a
    thread and kept, since it prints the codes, tokens and tickets the test needs."""

    def __init__(self, folder, port=0, extra=()):
        self.lines = []
        self.lock = threading.Lock()
        self.record = os.path.join(folder, "frames-received.txt")
        args = [SERVER, "--port", str(port), "--record", self.record, "--cert", os.path.join(CERT_DIR, "server.crt"),
                "--key", os.path.join(CERT_DIR, "server.key"),
                "--account", EMAIL + ":" + PASSWORD,
                "--account", REVIEW_EMAIL + ":" + OTHER_PASSWORD, "--under-review", REVIEW_EMAIL,
                "--account", BANNED_EMAIL + ":" + OTHER_PASSWORD, "--banned", BANNED_EMAIL,
                "--account", KICKED_EMAIL + ":" + OTHER_PASSWORD, "--kicked", KICKED_EMAIL, *extra]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        cwd=folder, preexec_fn=end_with_parent)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        listening = self.wait_for(r"listening (\d+)", limit=20)
        if not listening:
            raise RuntimeError("the login server did not start: " + "\n".join(self.lines))
        self.port = int(listening.group(1))

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def matches(self, pattern):
        with self.lock:
            return [m for m in (re.fullmatch(pattern, line) for line in self.lines) if m]

    def count(self, pattern):
        return len(self.matches(pattern))

    def wait_for(self, pattern, after=0, limit=20):
        """The first match past the first `after` matches."""
        found = eventually(lambda: self.matches(pattern)[after:], limit=limit)
        return found[0] if found else None

    def secrets(self):
        """Every code, token and ticket it handed out."""
        out = [m.group(1) for m in self.matches(r"code \S+ (\S+)")]
        for m in self.matches(r"session \S+ (\S+) (\S+)"):
            out += [m.group(1), m.group(2)]
        out += [m.group(1) for m in self.matches(r"ticket \S+ (\S+)")]
        return out

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)


class Desktop:
    """An X server, a session bus with an unlocked keyring daemon, and a private home, all in a
    temporary folder; the launcher runs from a folder of its own with the configuration file that
    points it at the login server."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tovik-journey-")
        self.processes = []
        home = os.path.join(self.folder, "home")
        run = os.path.join(self.folder, "run")
        for d in (home, run):
            os.makedirs(d, mode=0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL",
                                 "SSH_AUTH_SOCK")}
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=run,
                        ASAN_OPTIONS="detect_leaks=0")
        self.home = home

        read, write = os.pipe()
        self.xvfb = self._start(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.env["DISPLAY"] = ":" + numbers.readline().strip()

        self.bus = self._start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        # The daemon makes the login keyring with this password when there is none, and unlocks it.
        self.keyring = self._start(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True)
        self.keyring.stdin.write("tovik-journey-keyring")
        self.keyring.stdin.close()
        for line in iter(self.keyring.stdout.readline, ""):
            if line.startswith("GNOME_KEYRING_CONTROL="):
                self.env["GNOME_KEYRING_CONTROL"] = line.strip().split("=", 1)[1]
                break
        if not eventually(self._secrets_on_bus, limit=20):
            raise RuntimeError("the keyring daemon did not take the Secret Service name")

        # Without it the first-start language picker covers the window and takes every key.
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "tovik-settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.json"), "w") as f:
            f.write('{"keys":{"software\\\\tovik":{"language":{"data":"en","type":"string"}}}}')

        self.app = os.path.join(self.folder, "app")
        os.makedirs(self.app)
        self.program = os.path.join(self.app, os.path.basename(LAUNCHER))
        try:
            os.link(LAUNCHER, self.program)
        except OSError:
            shutil.copy2(LAUNCHER, self.program)
        os.symlink(os.path.abspath(ASSETS), os.path.join(self.app, "assets"))
        self.runs = []  # (output file) of every launcher run

    def _start(self, args, **kw):
        p = subprocess.Popen(args, env=getattr(self, "env", None), preexec_fn=end_with_parent, **kw)
        self.processes.append(p)
        return p

    def _secrets_on_bus(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:org.freedesktop.secrets"], env=self.env, capture_output=True, text=True)
        return "boolean true" in r.stdout

    def configure(self, port):
        with open(os.path.join(self.app, "settings.cfg"), "w") as f:
            f.write("# The login server of this test, on loopback.\n")
            f.write("ULMORA_SERVER_HOST=127.0.0.1\nULMORA_SERVER_PORT=%d\n" % port)

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)

    # ---- X ------------------------------------------------------------------------------------

    def x(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, check=check)

    def top_windows(self):
        """(id, name, x, y, width, height) of every mapped window on the root. The message boxes are
        windows of their own without a class, which xdotool's search passes over."""
        r = subprocess.run(["xwininfo", "-root", "-children"], env=self.env, capture_output=True, text=True)
        out = []
        for m in re.finditer(r'^\s+(0x[0-9a-f]+) "([^"]*)": \([^)]*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)',
                             r.stdout, re.M):
            out.append((str(int(m.group(1), 16)), m.group(2), int(m.group(5)), int(m.group(6)), int(m.group(3)),
                        int(m.group(4))))
        return out

    def window_named(self, name):
        r = self.x("search", "--onlyvisible", "--name", "^" + re.escape(name) + "$", check=False)
        return r.stdout.split()

    def geometry(self, window):
        r = self.x("getwindowgeometry", "--shell", window)
        facts = dict(line.split("=", 1) for line in r.stdout.split())
        return tuple(int(facts[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def window_name(self, window):
        return self.x("getwindowname", window, check=False).stdout.strip()

    def grab(self):
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                           capture_output=True, check=True)
        return Shot(r.stdout)

    def keys(self, *names, pause=0.25):
        for name in names:
            if name.startswith("shift+"):
                # The program reads whether Shift is held when it handles the key, a frame or more
                # after the press: Shift stays down across a few frames.
                self.x("keydown", "shift")
                time.sleep(0.15)
                self.x("key", name[len("shift+"):])
                time.sleep(0.15)
                self.x("keyup", "shift")
            else:
                self.x("key", "--clearmodifiers", name)
            time.sleep(pause)

    def type(self, text):
        self.x("type", "--delay", "40", text)
        time.sleep(0.3)

    def click(self, x, y):
        self.x("mousemove", str(x), str(y))
        time.sleep(0.1)
        self.x("click", "1")
        time.sleep(0.3)


class Launcher:
    """One run of the program; its output goes to a file kept for the secret search."""

    def __init__(self, desktop, number):
        self.desktop = desktop
        self.log_path = os.path.join(desktop.folder, "launcher-%d.log" % number)
        desktop.runs.append(self.log_path)
        self.log = open(self.log_path, "w")
        self.process = None
        # The instance name is machine-wide: a launcher of another test on this machine holds it for
        # a while, and this one then ends at once with 1.
        deadline = time.monotonic() + 90
        while True:
            self.process = subprocess.Popen([desktop.program], cwd=desktop.app, env=desktop.env, stdout=self.log,
                                            stderr=subprocess.STDOUT, preexec_fn=end_with_parent)
            found = eventually(lambda: self.process.poll() is not None or desktop.window_named(TITLE), limit=60)
            code = self.process.poll()
            if code is None:
                break
            if code != 1 or time.monotonic() > deadline:
                raise RuntimeError("the launcher ended with %d:\n%s" % (code, self.output()))
            time.sleep(1)
        if not found or found is True:
            raise RuntimeError("no launcher window:\n" + self.output())
        self.window = found[0]
        # The pointer over the window gives it the keyboard (there is no window manager).
        desktop.x("mousemove", "900", "400")

    def output(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def lines_after(self, text, start=0):
        return [line for line in self.output().splitlines()[start:] if text in line]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=8)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.log.close()


def legal_document(title, sections):
    return json.dumps({"version": 1, "title": title, "sections": [
        {"heading": "%s %d" % (title, n), "paragraphs": ["Paragraph %d.%d of the %s, long enough to wrap over more "
                                                         "than one line of the overlay." % (n, k, title)
                                                         for k in range(1, 4)]} for n in range(1, sections + 1)]})


class LegalService:
    """nginx over HTTPS on the loopback port compiled into the program, with the server certificate
    that the compiled-in authority signed, serving the terms and the privacy policy."""

    def __init__(self, folder):
        self.folder = os.path.join(folder, "service")
        root = os.path.join(self.folder, "root")
        os.makedirs(os.path.join(root, "v1", "legal", "ulmora"))
        for name in ("server.pem", "server.key"):
            shutil.copy(os.path.join(SERVICE_DIR, name), self.folder)
        with open(os.path.join(root, "missing.json"), "w") as f:
            f.write('{"version": 1, "title": "Missing", "sections": []}')
        for name, title, sections in (("terms", "Terms of Use", 14), ("privacy", "Privacy Policy", 8)):
            with open(os.path.join(root, "v1", "legal", "ulmora", name + ".en"), "w") as f:
                f.write(legal_document(title, sections))
        conf = os.path.join(self.folder, "nginx.conf")
        with open(conf, "w") as f:
            subprocess.run(["sh", os.path.join(HTTPS_FIXTURE, "nginx-conf.sh"), self.folder, SERVICE_PORT, root],
                           stdout=f, check=True)
        if self.port_open():
            raise RuntimeError("loopback port %s, the service port compiled into the program, is taken" % SERVICE_PORT)
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        self.process = subprocess.Popen([nginx, "-p", self.folder, "-e", os.path.join(self.folder, "error.log"),
                                         "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=end_with_parent)
        if not eventually(self.port_open, limit=10):
            raise RuntimeError("nginx did not start on port %s" % SERVICE_PORT)

    def port_open(self):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", int(SERVICE_PORT))) == 0

    def requests(self):
        try:
            with open(os.path.join(self.folder, "access.log")) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=10)


class SignInJourney(unittest.TestCase):
    """The cases run in the order of their names and share one desktop, one login server and the
    stored session: each starts where the one before left the launcher."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(SHOTS, exist_ok=True)
        for old in os.listdir(SHOTS):
            if old.endswith(".png"):
                os.remove(os.path.join(SHOTS, old))
        cls.desktop = Desktop()
        cls.server = LoginServer(cls.desktop.folder)
        cls.service = LegalService(cls.desktop.folder)
        cls.desktop.configure(cls.server.port)
        cls.launcher = None
        cls.runs = 0
        cls.sign_in_seconds = []
        cls.passwords = [PASSWORD, NEW_PASSWORD, NEW_ACCOUNT_PASSWORD, OTHER_PASSWORD]

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.launcher:
                cls.launcher.stop()
            cls.server.stop()
            cls.service.stop()
        finally:
            cls.desktop.close()

    # ---- helpers ------------------------------------------------------------------------------

    @classmethod
    def start_launcher(cls):
        if cls.launcher:
            cls.launcher.stop()
        cls.runs += 1
        cls.launcher = Launcher(cls.desktop, cls.runs)
        # The window is mapped before its first frame: wait for the drawn sidebar.
        black = Shot(bytes(WIDTH * HEIGHT * 3))
        if not eventually(lambda: cls.desktop.grab().pixels_differing(black, SIDEBAR) > SIDEBAR[2] * HEIGHT // 2,
                          limit=30):
            raise RuntimeError("the launcher drew nothing:\n" + cls.launcher.output())
        return cls.launcher

    def shot(self, name, limit=3.0):
        """The screen once it has settled (two grabs a moment apart that differ by no more than a
        caret or a ticking timer, or the last one after `limit`), kept as <name>.png."""
        shot = self.desktop.grab()
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            time.sleep(0.25)
            now = self.desktop.grab()
            if now.pixels_differing(shot, (0, 0, WIDTH, HEIGHT)) < 300:
                shot = now
                break
            shot = now
        write_png(os.path.join(SHOTS, name + ".png"), shot.rgb, WIDTH, HEIGHT)
        return shot

    def changed(self, before, box, at_least, limit=10):
        """The first screen that differs from `before` by more than `at_least` pixels in `box`."""
        return eventually(lambda: (lambda now: now if now.pixels_differing(before, box) > at_least else None)(
            self.desktop.grab()), limit=limit, step=0.05)

    def boxes(self):
        """The launcher's message boxes: every other named window on the screen."""
        return [w for w in self.desktop.top_windows() if w[0] != self.launcher.window and w[1]]

    def box_titles(self):
        return [b[1] for b in self.boxes()]

    def dismiss_boxes(self, step, expect=(), limit=10):
        """Closes the launcher's message boxes as a player would, after waiting (bounded) for one of
        each expected title: each kept in a screenshot, given the keyboard and answered with Return,
        or its OK button clicked when Return left it open; then the launcher window gets the
        keyboard back. Returns the titles in the order they were closed."""
        d = self.desktop
        if expect:
            eventually(lambda: all(t in self.box_titles() for t in expect), limit=limit)
        titles = []
        while self.boxes():
            if len(titles) > 8:
                self.fail("message boxes keep coming at %s: %s" % (step, self.box_titles()))
            window, title, x, y, w, h = self.boxes()[0]
            self.shot("%s-box-%d-%s" % (step, len(titles) + 1, re.sub(r"\W+", "-", title).strip("-").lower()))
            gone = lambda: window not in [b[0] for b in self.boxes()]
            d.x("windowfocus", "--sync", window, check=False)
            d.x("key", "Return")
            if not eventually(gone, limit=2):
                d.click(x + w // 2, y + h - 25)
                if not eventually(gone, limit=3):
                    self.fail("the %r box at %s closes neither with Return nor with its OK button" % (title, step))
            titles.append(title)
        d.x("windowfocus", "--sync", self.launcher.window, check=False)
        d.x("mousemove", "900", "400")
        time.sleep(0.1)
        for t in expect:
            self.assertIn(t, titles, "no %r message box at %s" % (t, step))
        return titles

    def tick_keep_session(self, step):
        """Space on the focused keep-me-signed-in box: ticking it warns in a box of its own. A box that
        a form kept ticked is unticked by the first press, so a second one ticks it."""
        for _ in range(2):
            self.desktop.keys("space")
            if eventually(lambda: "Attention" in self.box_titles(), limit=4):
                self.dismiss_boxes(step + "-keep-warning", expect=["Attention"])
                return
        self.fail("ticking keep-me-signed-in at %s warned of nothing" % step)

    def tail(self):
        return "\nlauncher output:\n" + "\n".join(self.launcher.output().splitlines()[-25:])

    def fill_sign_in_form(self, email, password):
        """E-mail and password typed into the fields that Tab reaches first."""
        d = self.desktop
        d.keys("Tab")
        d.type(email)
        d.keys("Tab")
        d.type(password)

    def enter_code(self, code, after_step):
        """The six digits into the code boxes; the first box is reached with Tab."""
        d = self.desktop
        d.keys("Tab")
        for digit in code:
            d.keys(digit, pause=0.15)
        self.shot(after_step)

    def to_email_form(self, step):
        """A fresh launcher shows the e-mail form, or quick access when a session is stored: its
        other-account link leads to the e-mail form."""
        start = self.shot(step)
        if start.pixels_differing(self.email_form, SIDEBAR) < 300:
            return start
        # Quick access lies outside the form container that Tab walks: the link under its button
        # is clicked.
        button = accent_box(start)
        self.assertTrue(button, "neither the e-mail form nor the quick-access button at " + step)
        self.desktop.click((button[0] + button[2]) // 2, button[3] + 20)
        form = self.changed(start, SIDEBAR, 1000)
        self.assertTrue(form, "neither the e-mail form nor a link to it at " + step)
        form = self.shot(step + "-email-form")
        self.assertLess(form.pixels_differing(self.email_form, SIDEBAR), 300, "not the empty e-mail form at " + step)
        return form

    def submit_code(self, email, step, keep=False):
        """Tab past the resend link to the submit, Return; then the server's new session and the
        account panel on the screen. The time from the press to the panel is kept. The code form
        has its own keep-me-signed-in box, after the submit: the choice sent with the code is the
        one made there."""
        d = self.desktop
        sessions = self.server.count(r"session %s .*" % re.escape(email))
        if keep:
            d.keys("Tab", "Tab", "Tab")
            self.tick_keep_session(step)
            d.keys("shift+Tab")
        else:
            d.keys("Tab", "Tab")
        before = d.grab()
        pressed = time.monotonic()
        d.keys("Return", pause=0)
        self.assertTrue(self.server.wait_for(r"session %s .*" % re.escape(email), after=sessions, limit=10),
                        "the code submit at %s reached no server%s" % (step, self.tail()))
        panel = self.changed(before, SIDEBAR, 3000)
        self.assertTrue(panel, "no account panel after the code at %s%s" % (step, self.tail()))
        self.sign_in_seconds.append(time.monotonic() - pressed)
        self.dismiss_boxes(step)
        return self.shot(step + "-5-account-panel")

    def sign_in(self, email, password, step, keep=False):
        """From the e-mail form to the account panel."""
        d = self.desktop
        codes = self.server.count(r"code %s \d+" % re.escape(email))
        self.fill_sign_in_form(email, password)
        self.shot(step + "-1-filled")
        # Forgot link, then the submit.
        d.keys("Tab", "Tab", "Return")
        code = self.server.wait_for(r"code %s (\d{6})" % re.escape(email), after=codes, limit=10)
        self.assertTrue(code, "the e-mail submit at %s reached no server%s" % (step, self.tail()))
        self.dismiss_boxes(step + "-2-code-sent", expect=["Login"])
        self.shot(step + "-3-code-form")
        self.enter_code(code.group(1), step + "-4-code-typed")
        return self.submit_code(email, step, keep)

    def require(self, flag, reason):
        if not getattr(type(self), flag, False):
            self.fail(reason)

    def overlay_opens_and_closes(self, before, step):
        """A block overlay dims the whole window; its OK button, reached with Tab, closes it."""
        shown = self.changed(before, (0, 0, WIDTH, HEIGHT), WIDTH * HEIGHT // 2)
        opened = self.shot(step + "-overlay")
        if not shown:
            return False
        self.dismiss_boxes(step)
        self.desktop.keys("Tab", "Return")
        closed = self.changed(opened, (SIDEBAR[2], 0, WIDTH - SIDEBAR[2], HEIGHT), WIDTH * HEIGHT // 4, limit=5)
        closed = self.shot(step + "-closed")
        self.assertLess(closed.pixels_differing(before, (SIDEBAR[2], 0, WIDTH - SIDEBAR[2], HEIGHT)),
                        closed.pixels_differing(opened, (SIDEBAR[2], 0, WIDTH - SIDEBAR[2], HEIGHT)),
                        "the OK button did not close the overlay at " + step)
        return True

    # ---- scenarios ----------------------------------------------------------------------------

    def test_a_sign_in_with_email_password_and_code(self):
        d = self.desktop
        launcher = self.start_launcher()
        self.assertEqual(d.geometry(launcher.window), (0, 0, WIDTH, HEIGHT), "1280 x 720, borderless, at 0,0")
        # The background image is asked for at the start, over TLS: a frame arrives only when the
        # server's certificate matched the compiled-in pin.
        received = eventually(lambda: os.path.exists(self.server.record) and os.path.getsize(self.server.record),
                              limit=15)
        self.assertNotIn("Server certificate not pinned", launcher.output())
        self.assertTrue(received, "no request reached the login server:\n" + launcher.output())
        first = self.shot("a1-email-form")
        type(self).email_form = first
        self.assertEqual(self.box_titles(), [], "nothing but the window at the start")

        d.keys("Tab")
        focused = self.shot("a2-email-focused")
        d.type(EMAIL)
        typed = self.shot("a3-email-typed")
        # The address drawn in the field: far more than a caret's worth of pixels changed.
        self.assertGreater(focused.pixels_differing(first, SIDEBAR), 0, "Tab put no focus on the e-mail field")
        self.assertGreater(typed.pixels_differing(focused, SIDEBAR), 150, "the typed e-mail is not shown")
        d.keys("Tab")
        d.type(PASSWORD)
        masked = self.shot("a4-password-typed")
        self.assertGreater(masked.pixels_differing(typed, SIDEBAR), 50, "the typed password is not shown")

        # The form is rebuilt empty for the real attempt.
        self.start_launcher()
        self.shot("a5-0-start")
        self.sign_in(EMAIL, PASSWORD, "a5", keep=True)
        type(self).signed_in = True

    def test_b_quick_access_after_a_restart(self):
        self.require("signed_in", "nobody signed in, so there is no session to use")
        stored = subprocess.run(["secret-tool", "search", "--all", "xdg:schema", "org.tovik.Launcher.Credential"],
                                env=self.desktop.env, capture_output=True, text=True)
        self.assertIn("secret = ", stored.stdout, "no session in the keyring after a sign-in with keep-me-signed-in "
                      "ticked (see a5-keep-warning-*.png and a5-4-code-typed.png)")
        refresh = [m.group(2) for m in self.server.matches(r"session %s (\S+) (\S+)" % re.escape(EMAIL))]
        # The store keeps its secrets as UTF-16LE, the same bytes on every system.
        self.assertIn(refresh[-1], stored.stdout.replace("\0", ""), "the keyring holds the last refresh token")
        self.start_launcher()
        quick = self.shot("b1-quick-access")
        self.assertGreater(quick.pixels_differing(self.email_form, SIDEBAR), 1000,
                           "the e-mail form, not quick access, although a session was kept")
        sessions = self.server.count(r"session %s .*" % re.escape(EMAIL))
        pressed = time.monotonic()
        button = accent_box(quick)
        self.assertTrue(button, "no button on the quick-access block")
        self.desktop.click((button[0] + button[2]) // 2, (button[1] + button[3]) // 2)
        self.assertTrue(eventually(lambda: self.launcher.lines_after("Quick access: sending refresh token"), limit=5),
                        "the quick-access button sent nothing" + self.tail())
        self.assertTrue(self.server.wait_for(r"session %s .*" % re.escape(EMAIL), after=sessions, limit=10),
                        "the refresh token reached no server" + self.tail())
        self.assertTrue(self.changed(quick, SIDEBAR, 1000), "no account panel after quick access")
        print("\nquick access to the account panel: %.2f s" % (time.monotonic() - pressed), file=sys.stderr)
        self.shot("b2-account-panel")
        self.assertEqual(self.box_titles(), [])
        type(self).on_account_panel = True

    def test_c_switch_account_back_to_the_email_form(self):
        if getattr(type(self), "on_account_panel", False):
            panel = self.desktop.grab()
        else:
            # Quick access did not bring the panel: a sign-in does.
            self.start_launcher()
            self.to_email_form("c0-start")
            panel = self.sign_in(EMAIL, PASSWORD, "c0")
        # The account panel lies outside the form container that Tab walks: its link is clicked.
        self.desktop.click(*SIGN_OUT_LINK)
        self.assertTrue(self.changed(panel, SIDEBAR, 1000), "the account panel stayed")
        form = self.shot("c1-email-form")
        # The same empty form as at the very start.
        self.assertLess(form.pixels_differing(self.email_form, SIDEBAR), 300, "not the empty e-mail form")
        # Once more in and out, for the timing.
        panel = self.sign_in(EMAIL, PASSWORD, "c2", keep=True)
        self.desktop.click(*SIGN_OUT_LINK)
        self.assertTrue(self.changed(panel, SIDEBAR, 1000), "the account panel stayed")
        self.shot("c3-email-form")
        type(self).on_email_form = True

    def test_d_registration_through_the_terms_overlay(self):
        d = self.desktop
        if not getattr(type(self), "on_email_form", False):
            self.start_launcher()
            self.to_email_form("d0-start")
        before = d.grab()
        d.keys("shift+Tab", "Return")  # the mode link is the form's last element
        self.assertTrue(self.changed(before, SIDEBAR, 200), "the mode link does not switch to sign-up")
        signup = self.shot("d1-sign-up-mode")
        d.keys("Tab")
        d.type(NEW_EMAIL)
        # Without the password group: e-mail, submit.
        d.keys("Tab", "Return")
        self.assertTrue(self.changed(signup, (0, 0, WIDTH, HEIGHT), WIDTH * HEIGHT // 2),
                        "the sign-up submit opens no terms overlay" + self.tail())
        loaded = eventually(lambda: self.launcher.lines_after("Legal texts loaded") or
                            self.launcher.lines_after("Failed to load legal texts"), limit=15)
        terms = self.shot("d2-terms-overlay")
        self.assertTrue(loaded, "the legal texts neither loaded nor failed" + self.tail())
        self.assertNotIn("Failed to load legal texts", loaded[0],
                         "nginx saw %s" % self.service.requests())
        # Scroll to the end of the texts (until the wheel moves nothing), tick the accept box that
        # ends them, press the sign-up button.
        d.x("mousemove", "640", "360")
        last = terms
        for _ in range(30):
            d.x("click", "--repeat", "10", "--delay", "20", "5")
            now = self.shot("d3-terms-scrolled", limit=1)
            if now.pixels_differing(last, (0, 0, WIDTH, HEIGHT)) < 300:
                break
            last = now
        self.assertGreater(last.pixels_differing(terms, (0, 0, WIDTH, HEIGHT)), 500, "the texts did not scroll")
        codes = self.server.count(r"code %s \d+" % re.escape(NEW_EMAIL))
        d.keys("Tab", "space")
        accepted = self.shot("d4-terms-accepted")
        self.assertGreater(accepted.pixels_differing(last, SIGN_UP_BUTTON), 1000,
                           "ticking the accept box did not enable the sign-up button")
        d.click(SIGN_UP_BUTTON[0] + SIGN_UP_BUTTON[2] // 2, SIGN_UP_BUTTON[1] + SIGN_UP_BUTTON[3] // 2)
        code = self.server.wait_for(r"code %s (\d{6})" % re.escape(NEW_EMAIL), after=codes, limit=10)
        self.assertTrue(code, "the register button sent nothing" + self.tail())
        self.dismiss_boxes("d5-code-sent", expect=["Sign up"])
        self.enter_code(code.group(1), "d6-code-typed")
        d.keys("Tab", "Tab", "Return")
        self.assertTrue(self.server.wait_for(r"ticket %s \S+" % re.escape(NEW_EMAIL), limit=10),
                        "the code reached no server" + self.tail())
        self.shot("d7-create-password")
        d.keys("Tab")
        d.type(NEW_ACCOUNT_PASSWORD)
        d.keys("Tab")
        d.type(NEW_ACCOUNT_PASSWORD)
        d.keys("Tab", "Return")
        self.assertTrue(self.server.wait_for(r"session %s .*" % re.escape(NEW_EMAIL), limit=10),
                        "the new password reached no server" + self.tail())
        self.shot("d8-signed-in")

    def test_e_password_reset_then_sign_in_with_the_new_password(self):
        d = self.desktop
        self.start_launcher()
        self.to_email_form("e1-start")
        codes = self.server.count(r"code %s \d+" % re.escape(EMAIL))
        d.keys("Tab")
        d.type(EMAIL)
        d.keys("Tab", "Tab", "Return")  # password, then the forgot link
        self.assertTrue(eventually(lambda: self.launcher.lines_after("Password reset requested"), limit=5),
                        "the forgot link asked for nothing" + self.tail())
        code = self.server.wait_for(r"code %s (\d{6})" % re.escape(EMAIL), after=codes, limit=10)
        self.assertTrue(code, "the reset request reached no server" + self.tail())
        self.dismiss_boxes("e2-code-sent", expect=["Change password"])
        self.shot("e3-reset-form")
        self.enter_code(code.group(1), "e4-code-typed")
        # Past the resend link: the new password and its confirmation, then the submit.
        d.keys("Tab", "Tab")
        d.type(NEW_PASSWORD)
        d.keys("Tab")
        d.type(NEW_PASSWORD)
        self.shot("e5-new-password-typed")
        d.keys("Tab", "Return")
        self.dismiss_boxes("e6-reset-done", expect=["Change password"])
        form = self.shot("e7-after-reset")
        self.assertLess(form.pixels_differing(self.email_form, SIDEBAR), 300,
                        "not the empty e-mail form after the reset")
        self.sign_in(EMAIL, NEW_PASSWORD, "e8", keep=True)

    def test_f_maintenance_review_and_penalty_overlays(self):
        d = self.desktop
        self.start_launcher()
        self.to_email_form("f0-start")
        missing = []
        for step, email, password, setup in (
                ("f1-maintenance", EMAIL, NEW_PASSWORD, "maintenance"),
                ("f2-review", REVIEW_EMAIL, OTHER_PASSWORD, None),
                ("f3-penalties", BANNED_EMAIL, OTHER_PASSWORD, None)):
            # The switch flips in the server's signal handler, long before the typed request comes.
            if setup:
                self.server.process.send_signal(signal.SIGUSR1)
            before = self.shot(step + "-before")
            self.fill_sign_in_form(email, password)
            d.keys("Tab", "Tab", "Return")
            opened = self.overlay_opens_and_closes(before, step)
            if setup:
                self.server.process.send_signal(signal.SIGUSR1)
            if not opened:
                missing.append(step[3:])
            # The form keeps what was typed; Tab selects a field's whole value, so the next
            # attempt types over it.
        self.assertEqual(missing, [], "no overlay for these answers" + self.tail())

        # A kick: the server sends the player off while it checks the password. The request ends in
        # the connection's error box, and the e-mail form is there for another try.
        self.shot("f4-kick-before")
        self.fill_sign_in_form(KICKED_EMAIL, OTHER_PASSWORD)
        d.keys("Tab", "Tab", "Return")
        self.assertTrue(eventually(lambda: "Connection error" in self.box_titles(), limit=15),
                        "no error box after the server kicked the player" + self.tail())
        self.dismiss_boxes("f4-kicked", expect=["Connection error"])
        self.assertTrue(self.launcher.lines_after("Network error: The server closed the connection"),
                        "the kick is not the error the launcher logged" + self.tail())
        self.shot("f4-kicked-form")
        # Nothing is left in flight: the submit, still focused, sends the sign-in again.
        submitted = "Login submitted to ulmora with email: " + KICKED_EMAIL
        tries = len(self.launcher.lines_after(submitted))
        d.keys("Return")
        self.assertTrue(eventually(lambda: len(self.launcher.lines_after(submitted)) > tries, limit=10),
                        "the form took no second try after the kick" + self.tail())
        self.assertTrue(eventually(lambda: "Connection error" in self.box_titles(), limit=15),
                        "no error box after the second kick" + self.tail())
        self.dismiss_boxes("f5-kicked-again", expect=["Connection error"])

    def test_g_a_lost_server_shows_the_retry_toast(self):
        d = self.desktop
        self.start_launcher()
        self.to_email_form("g0-start")
        self.server.stop()
        before = d.grab()
        self.fill_sign_in_form(EMAIL, NEW_PASSWORD)
        d.keys("Tab", "Tab", "Return")
        retrying = eventually(lambda: self.launcher.lines_after("Server unreachable, retrying"), limit=15)
        self.assertTrue(retrying, "no retry after the server went away" + self.tail())
        toast = self.changed(before, (SIDEBAR[2], 0, WIDTH - SIDEBAR[2], HEIGHT), 500, limit=5)
        self.shot("g1-retry-toast", limit=0.5)
        self.assertTrue(toast, "no toast on the screen while retrying")

    def test_h_no_secret_in_any_output_or_log(self):
        # The login server's output is the peer's own and is not searched.
        secrets = self.passwords + self.server.secrets()
        files = list(self.desktop.runs)
        for root, dirs, names in os.walk(self.desktop.home):
            dirs[:] = [x for x in dirs if x != "keyrings"]  # the keyring's encrypted store
            files += [os.path.join(root, n) for n in names]
        leaks = []
        for path in files:
            with open(path, "rb") as f:
                data = f.read()
            leaks += ["%s in %s" % (s[:3] + "...", path) for s in secrets if s.encode() in data]
        self.assertEqual(leaks, [])
        if self.sign_in_seconds:
            print("\nmedian time from the code press to the account panel: %.3f s over %d sign-ins"
                  % (statistics.median(self.sign_in_seconds), len(self.sign_in_seconds)), file=sys.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
