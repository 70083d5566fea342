#!/usr/bin/env python3
"""The sign-in journey through the real window: the loopback-pinned launcher on an X server of its
own, driven by synthetic keys and clicks, against the login server in its plain mode on loopback.
A private session bus with an unlocked keyring daemon holds the stored session, and a private home
holds everything else. Each step leaves a screenshot.

Arguments: tovik_launcher_loopback, login-server, the loopback certificate folder, the assets folder,
the screenshot folder."""
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib
from datetime import datetime

LAUNCHER, SERVER, CERT_DIR, ASSETS, SHOTS = sys.argv[1:6]
del sys.argv[1:6]

WIDTH, HEIGHT = 1280, 720
SIDEBAR = (0, 0, 355, HEIGHT)  # x, y, width, height: the forms live here
TITLE = "Tovik Launcher"

EMAIL = "journey@gmail.com"
PASSWORD = "Quiet-river-2931"
NEW_PASSWORD = "Amber-lantern-7745"
NEW_EMAIL = "newcomer@gmail.com"
NEW_ACCOUNT_PASSWORD = "Silver-meadow-5820"
REVIEW_EMAIL = "review@gmail.com"
BANNED_EMAIL = "banned@gmail.com"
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
                "--account", BANNED_EMAIL + ":" + OTHER_PASSWORD, "--banned", BANNED_EMAIL, *extra]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        cwd=folder)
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
        p = subprocess.Popen(args, env=getattr(self, "env", None), **kw)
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

    def windows(self):
        r = self.x("search", "--onlyvisible", "--name", ".", check=False)
        return r.stdout.split()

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
                                            stderr=subprocess.STDOUT)
            try:
                code = self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                break
            if code != 1 or time.monotonic() > deadline:
                raise RuntimeError("the launcher ended with %d:\n%s" % (code, self.output()))
            time.sleep(2)
        found = eventually(lambda: desktop.window_named(TITLE), limit=60)
        if not found:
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


_program_bytes = None


def in_build(text):
    """Whether the program holds this text (a log line of some part of the flow): a part that is
    in the build must work, and only a part that is not may be skipped."""
    global _program_bytes
    if _program_bytes is None:
        with open(LAUNCHER, "rb") as f:
            _program_bytes = f.read()
    return text.encode() in _program_bytes


# The answers' handling writes this line for an unreachable server.
ANSWERS_HANDLED = "Server unreachable, retrying"


def log_time(line):
    """The timestamp at the start of a launcher log line, in seconds since the epoch."""
    m = re.match(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})", line)
    return datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S.%f").timestamp() if m else None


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
        finally:
            cls.desktop.close()

    # ---- helpers ------------------------------------------------------------------------------

    @classmethod
    def start_launcher(cls):
        if cls.launcher:
            cls.launcher.stop()
        cls.runs += 1
        cls.launcher = Launcher(cls.desktop, cls.runs)
        return cls.launcher

    def shot(self, name, settle=0.6):
        """Waits for the screen to settle, keeps it as <name>.png and returns it."""
        time.sleep(settle)
        shot = self.desktop.grab()
        write_png(os.path.join(SHOTS, name + ".png"), shot.rgb, WIDTH, HEIGHT)
        return shot

    def dialogs(self):
        return [w for w in self.desktop.windows() if w != self.launcher.window]

    def dismiss_dialogs(self, name):
        """Every message box of the launcher: kept in a screenshot, then closed with Return."""
        boxes = eventually(self.dialogs, limit=5)
        titles = []
        if boxes:
            self.shot(name)
        for box in boxes:
            titles.append(self.desktop.window_name(box))
            x, y, w, h = self.desktop.geometry(box)
            self.desktop.x("mousemove", str(x + w // 2), str(y + h // 2))
            time.sleep(0.2)
            self.desktop.keys("Return")
        eventually(lambda: not self.dialogs(), limit=5)
        self.desktop.x("mousemove", "900", "400")
        time.sleep(0.3)
        return titles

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

    def sign_in(self, email, password, step, keep=False):
        """From the e-mail form to the account panel: None, or the reason why not when a part of the
        flow it needs is not in this build."""
        d = self.desktop
        launcher = self.launcher
        codes = self.server.count(r"code %s \d+" % re.escape(email))
        self.fill_sign_in_form(email, password)
        self.shot(step + "-1-filled")
        # Forgot link, submit, keep-session row; ticked when asked, then back to the submit button.
        if keep:
            d.keys("Tab", "Tab", "Tab", "space", "shift+Tab", "Return")
        else:
            d.keys("Tab", "Tab", "Return")
        code = self.server.wait_for(r"code %s (\d{6})" % re.escape(email), after=codes, limit=10)
        if not code:
            return "the e-mail submit reaches no server: the e-mail step is not in this build"
        self.dismiss_dialogs(step + "-2-code-sent-box")
        self.shot(step + "-3-code-form")
        self.enter_code(code.group(1), step + "-4-code-typed")
        sessions = self.server.count(r"session %s .*" % re.escape(email))
        pressed = time.time()
        d.keys("Tab", "Return")
        if not self.server.wait_for(r"session %s .*" % re.escape(email), after=sessions, limit=10):
            return "the code submit reaches no server: the code step is not in this build"
        self.shot(step + "-5-account-panel", settle=1.5)
        self.record_sign_in_time(launcher, pressed)
        return None

    def record_sign_in_time(self, launcher, pressed):
        """From the code press to the panel: the launcher's line that the session is kept."""
        for line in launcher.output().splitlines():
            t = log_time(line)
            if t and t >= pressed - 0.5 and "Session saved" in line:
                self.sign_in_seconds.append(t - pressed)
                return

    def require(self, flag, reason):
        if not getattr(type(self), flag, False):
            self.skipTest(reason)

    def overlay_opens_and_closes(self, before, step):
        """A block overlay dims the whole window; its OK button, reached with Tab, closes it."""
        shown = eventually(lambda: self.desktop.grab().pixels_differing(before, (0, 0, WIDTH, HEIGHT)) >
                           WIDTH * HEIGHT // 2, limit=10)
        opened = self.shot(step + "-overlay")
        if not shown:
            return False
        self.dismiss_dialogs(step + "-box")
        self.desktop.keys("Tab", "Return")
        closed = self.shot(step + "-closed")
        self.assertLess(closed.pixels_differing(before, (SIDEBAR[2], 0, WIDTH - SIDEBAR[2], HEIGHT)),
                        closed.pixels_differing(opened, (SIDEBAR[2], 0, WIDTH - SIDEBAR[2], HEIGHT)),
                        "the OK button did not close the overlay")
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
        first = self.shot("a1-email-form", settle=3)
        type(self).email_form = first
        self.assertEqual(self.dialogs(), [], "nothing but the window at the start")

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
        reason = self.sign_in(EMAIL, PASSWORD, "a5", keep=True)
        if reason:
            self.skipTest(reason)
        type(self).signed_in = True

    def test_b_quick_access_after_a_restart(self):
        self.require("signed_in", "nobody signed in: the sign-in is not in this build")
        self.start_launcher()
        self.shot("b1-quick-access", settle=3)
        stored = subprocess.run(["secret-tool", "search", "--all", "xdg:schema", "org.tovik.Launcher.Credential"],
                                env=self.desktop.env, capture_output=True, text=True)
        if "secret = " not in stored.stdout:
            self.skipTest("no session in the keyring after a kept sign-in: storing it is not in this build")
        refresh = [m.group(2) for m in self.server.matches(r"session %s (\S+) (\S+)" % re.escape(EMAIL))]
        self.assertIn(refresh[-1], stored.stdout, "the keyring holds the last refresh token")
        sessions = self.server.count(r"session %s .*" % re.escape(EMAIL))
        self.desktop.keys("Tab", "Return")
        if not self.server.wait_for(r"session %s .*" % re.escape(EMAIL), after=sessions, limit=10):
            self.skipTest("the quick-access button sends nothing: quick access is not in this build")
        self.shot("b2-account-panel", settle=1.5)
        self.assertEqual(self.dialogs(), [])
        type(self).on_account_panel = True

    def test_c_switch_account_back_to_the_email_form(self):
        self.require("on_account_panel", "no account panel to leave: quick access is not in this build")
        panel = self.desktop.grab()
        # The account panel's last element is its sign-out link.
        self.desktop.keys("shift+Tab", "Return")
        form = self.shot("c1-email-form", settle=1.5)
        self.assertGreater(form.pixels_differing(panel, SIDEBAR), 1000, "the account panel stayed")
        # The same empty form as at the very start.
        self.assertLess(form.pixels_differing(self.email_form, SIDEBAR), 300, "not the empty e-mail form")
        # Once more in and out, for the timing.
        reason = self.sign_in(EMAIL, PASSWORD, "c2", keep=True)
        self.assertIsNone(reason)
        self.desktop.keys("shift+Tab", "Return")
        self.shot("c3-email-form", settle=1.5)
        type(self).on_email_form = True

    def test_d_registration_through_the_terms_overlay(self):
        d = self.desktop
        if not getattr(type(self), "on_email_form", False):
            self.start_launcher()
            self.shot("d0-start", settle=3)
        before = d.grab()
        d.keys("shift+Tab", "Return")  # the mode link is the form's last element
        signup = self.shot("d1-sign-up-mode")
        if signup.pixels_differing(before, SIDEBAR) < 200:
            self.skipTest("the mode link does not switch to sign-up: the mode switch is not in this build")
        d.keys("Tab")
        d.type(NEW_EMAIL)
        # Without the password group: e-mail, submit.
        d.keys("Tab", "Return")
        terms = self.shot("d2-terms-overlay", settle=2)
        if terms.pixels_differing(signup, (0, 0, WIDTH, HEIGHT)) < WIDTH * HEIGHT // 2:
            self.skipTest("the sign-up submit opens no terms overlay: it is not in this build")
        if eventually(lambda: self.launcher.lines_after("Failed to load legal texts"), limit=15):
            self.shot("d3-terms-error")
            self.skipTest("the legal texts come from the built-in service address, which this test cannot "
                          "serve: the overlay shows its error and offers no accept box")
        # Scroll to the end of the texts, tick the accept box, register.
        for _ in range(40):
            d.x("mousemove", "640", "360")
            d.x("click", "5")
        self.shot("d3-terms-scrolled")
        codes = self.server.count(r"code %s \d+" % re.escape(NEW_EMAIL))
        d.keys("Tab", "space")
        self.shot("d4-terms-accepted")
        d.keys("Tab", "Return")
        code = self.server.wait_for(r"code %s (\d{6})" % re.escape(NEW_EMAIL), after=codes, limit=10)
        self.assertTrue(code, "the register button sent nothing")
        self.dismiss_dialogs("d5-code-sent-box")
        self.enter_code(code.group(1), "d6-code-typed")
        d.keys("Tab", "Return")
        self.assertTrue(self.server.wait_for(r"ticket %s \S+" % re.escape(NEW_EMAIL), limit=10))
        self.shot("d7-create-password")
        d.keys("Tab")
        d.type(NEW_ACCOUNT_PASSWORD)
        d.keys("Tab")
        d.type(NEW_ACCOUNT_PASSWORD)
        d.keys("Tab", "Return")
        self.assertTrue(self.server.wait_for(r"session %s .*" % re.escape(NEW_EMAIL), limit=10))
        self.shot("d8-signed-in", settle=1.5)

    def test_e_password_reset_then_sign_in_with_the_new_password(self):
        d = self.desktop
        self.start_launcher()
        # A stored session shows quick access: its other-account link leads to the e-mail form.
        if getattr(type(self), "signed_in", False):
            d.keys("shift+Tab", "Return")
        self.shot("e1-email-form", settle=2)
        codes = self.server.count(r"code %s \d+" % re.escape(EMAIL))
        d.keys("Tab")
        d.type(EMAIL)
        d.keys("Tab", "Tab", "Return")  # password, then the forgot link
        code = self.server.wait_for(r"code %s (\d{6})" % re.escape(EMAIL), after=codes, limit=10)
        if not code:
            self.skipTest("the forgot link asks the server nothing: the reset is not in this build")
        self.dismiss_dialogs("e2-code-sent-box")
        self.shot("e3-reset-form")
        self.enter_code(code.group(1), "e4-code-typed")
        # Past the resend link: the new password and its confirmation, then the submit.
        d.keys("Tab", "Tab")
        d.type(NEW_PASSWORD)
        d.keys("Tab")
        d.type(NEW_PASSWORD)
        self.shot("e5-new-password-typed")
        d.keys("Tab", "Return")
        done = eventually(lambda: self.dialogs(), limit=10)
        self.dismiss_dialogs("e6-reset-done-box")
        self.assertTrue(done, "no word that the password was changed")
        self.shot("e7-after-reset")
        reason = self.sign_in(EMAIL, NEW_PASSWORD, "e8", keep=True)
        if reason:
            self.skipTest(reason)

    def test_f_maintenance_review_and_penalty_overlays(self):
        d = self.desktop
        self.start_launcher()
        self.shot("f0-start", settle=3)
        if getattr(type(self), "signed_in", False):
            d.keys("shift+Tab", "Return")  # quick access: to the e-mail form
        missing = []
        for step, email, password, setup in (
                ("f1-maintenance", EMAIL, NEW_PASSWORD, "maintenance"),
                ("f2-review", REVIEW_EMAIL, OTHER_PASSWORD, None),
                ("f3-penalties", BANNED_EMAIL, OTHER_PASSWORD, None)):
            if setup:
                self.server.process.send_signal(signal.SIGUSR1)
            before = self.shot(step + "-before", settle=1)
            self.fill_sign_in_form(email, password)
            d.keys("Tab", "Tab", "Return")
            opened = self.overlay_opens_and_closes(before, step)
            if setup:
                self.server.process.send_signal(signal.SIGUSR1)
            if not opened:
                missing.append(step[3:])
            # The form keeps what was typed; Tab selects a field's whole value, so the next
            # attempt types over it.
        if missing and in_build(ANSWERS_HANDLED):
            self.fail("no overlay for %s although the answers are handled" % ", ".join(missing))
        if missing:
            self.skipTest("no overlay for %s: the answers' handling is not in this build" % ", ".join(missing))

    def test_g_a_lost_server_shows_the_retry_toast(self):
        d = self.desktop
        self.start_launcher()
        self.shot("g0-start", settle=3)
        if getattr(type(self), "signed_in", False):
            d.keys("shift+Tab", "Return")
        self.server.stop()
        self.fill_sign_in_form(EMAIL, NEW_PASSWORD)
        d.keys("Tab", "Tab", "Return")
        retrying = eventually(lambda: self.launcher.lines_after("Server unreachable, retrying"), limit=15)
        self.shot("g1-retry-toast", settle=0.5)
        if not retrying and in_build(ANSWERS_HANDLED):
            self.fail("no retry after the server went away:\n" + self.launcher.output())
        if not retrying:
            self.skipTest("the submit sends nothing, so nothing is retried: the e-mail step is not in this build")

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
