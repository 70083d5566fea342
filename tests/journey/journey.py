"""What the journeys through the real window share: an X server, a session bus with an unlocked
keyring daemon and a private home (Desktop); the login server in its plain mode (LoginServer); one
run of the launcher (Launcher); and a test case base (Journey) with the screenshots, the message
boxes and the sign-in by e-mail, password and code."""
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib


def end_with_parent():
    """Run in a child before it starts: it is killed when the test ends, also when the test itself is
    killed (a time limit), so no launcher or server outlives the run."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def in_own_group_ending_with_parent():
    """For the launcher: as end_with_parent, in a process group of its own, so that the processes it
    starts end with it: each message box is one, which a killed launcher would leave on the screen."""
    os.setpgid(0, 0)
    end_with_parent()


INSTANCE_SOCKET = "@tovik-mutex:g:TovikLauncherMutex"


def instance_holders():
    """The processes holding the launcher's machine-wide instance name, a line each."""
    with open("/proc/net/unix") as f:
        inodes = {"socket:[%s]" % p[6] for p in (line.split() for line in f) if len(p) > 7 and p[7] == INSTANCE_SOCKET}
    holders = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if any(os.readlink("/proc/%s/fd/%s" % (pid, fd)) in inodes for fd in os.listdir("/proc/%s/fd" % pid)):
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
                holders.append("%s (state %s, parent %s): %s" % (pid, fields[0], fields[1], command))
        except OSError:
            continue
    return holders

WIDTH, HEIGHT = 1280, 720
SIDEBAR = (0, 0, 355, HEIGHT)  # x, y, width, height: the forms live here
TITLE = "Tovik Launcher"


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


def accent_box(shot, email_form):
    """x0, y0, x1, y1 of the sidebar's pixels in the primary buttons' colour, or None. The colour is
    taken from the active game tab of the e-mail form `email_form`: its submit button is drawn in
    the disabled shade while the form is empty."""
    accent = shot_pixel(email_form, 365, 650)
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

    def __init__(self, program, cert_dir, folder, accounts, port=0, extra=()):
        """`accounts`: the account arguments (--account E-MAIL:PASSWORD and the like)."""
        self.lines = []
        self.lock = threading.Lock()
        self.record = os.path.join(folder, "frames-received.txt")
        args = [program, "--port", str(port), "--record", self.record, "--cert", os.path.join(cert_dir, "server.crt"),
                "--key", os.path.join(cert_dir, "server.key"), *accounts, *extra]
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
    temporary folder (or in `folder`, laid out as tools/release-service/prepare-demo.sh makes it:
    home/, run/ and app/); the launcher runs from the folder app/ with the configuration file that
    points it at the login server."""

    def __init__(self, folder=None, keyring_password="tovik-journey-keyring"):
        self.folder = folder or tempfile.mkdtemp(prefix="tovik-journey-")
        self.processes = []
        home = os.path.join(self.folder, "home")
        run = os.path.join(self.folder, "run")
        for d in (home, run):
            os.makedirs(d, mode=0o700, exist_ok=True)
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
        self.keyring.stdin.write(keyring_password)
        self.keyring.stdin.close()
        for line in iter(self.keyring.stdout.readline, ""):
            if line.startswith("GNOME_KEYRING_CONTROL="):
                self.env["GNOME_KEYRING_CONTROL"] = line.strip().split("=", 1)[1]
                break
        if not eventually(self._secrets_on_bus, limit=20):
            raise RuntimeError("the keyring daemon did not take the Secret Service name")

        # Without it the first-start language picker covers the window and takes every key.
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "tovik-settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "settings.json"), "w") as f:
            f.write('{"keys":{"software\\\\tovik":{"language":{"data":"en","type":"string"}}}}')

        self.app = os.path.join(self.folder, "app")
        self.program = None
        self.runs = []  # (output file) of every launcher run

    def stop_keyring(self):
        """Ends the keyring daemon, so that another one (with the same password) may take its files."""
        if self.keyring.poll() is None:
            self.keyring.terminate()
            self.keyring.wait(timeout=10)

    def install_program(self, launcher, assets):
        """The launcher in app/, beside the images."""
        os.makedirs(self.app)
        self.program = os.path.join(self.app, os.path.basename(launcher))
        try:
            os.link(launcher, self.program)
        except OSError:
            shutil.copy2(launcher, self.program)
        os.symlink(os.path.abspath(assets), os.path.join(self.app, "assets"))

    def use_program(self, name):
        """The launcher already in app/ under this name."""
        self.program = os.path.join(self.app, name)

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

    def __init__(self, desktop, number, args=(), shown=True):
        """`args` go to the program; `shown=False` is a start into the notification area, which maps
        no window: the run is taken once the program is still there a few seconds on."""
        self.desktop = desktop
        self.log_path = os.path.join(desktop.folder, "launcher-%d.log" % number)
        desktop.runs.append(self.log_path)
        self.log = open(self.log_path, "w")
        self.process = None
        # The instance name is machine-wide: a launcher of another test on this machine holds it for
        # a while, and this one then ends at once with 1.
        deadline = time.monotonic() + 90
        while True:
            self.process = subprocess.Popen([desktop.program, *args], cwd=desktop.app, env=desktop.env,
                                            stdout=self.log, stderr=subprocess.STDOUT,
                                            preexec_fn=in_own_group_ending_with_parent)
            found = eventually(lambda: self.process.poll() is not None or (desktop.window_named(TITLE) if shown else
                                                                           False), limit=60 if shown else 3)
            code = self.process.poll()
            if code is None:
                break
            self.end_group()
            if code != 1 or time.monotonic() > deadline:
                held = "\n".join(instance_holders()) or "nobody"
                raise RuntimeError("the launcher ended with %d (the instance name is held by: %s):\n%s"
                                   % (code, held, self.output()))
            time.sleep(1)
        if not shown:
            self.window = None
            return
        if not found or found is True:
            output = self.output()
            self.stop()
            raise RuntimeError("no launcher window:\n" + output)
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
        self.end_group()
        self.log.close()

    def end_group(self):
        """Whatever the program forked and left behind ends too (a message box still shown)."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass



class Journey(unittest.TestCase):
    """A journey's cases share one desktop (cls.desktop), one login server (cls.server) and the
    running launcher (cls.launcher); the subclass sets them up in setUpClass, with cls.shots the
    screenshot folder (see clear_shots), cls.runs = 0 and cls.sign_in_seconds = []; cls.email_form
    is the empty e-mail form's screenshot once taken."""

    @staticmethod
    def clear_shots(folder):
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            if old.endswith(".png"):
                os.remove(os.path.join(folder, old))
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
        write_png(os.path.join(self.shots, name + ".png"), shot.rgb, WIDTH, HEIGHT)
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

    def tab_to_box(self):
        """Tab to the next box, then wait (bounded) until the screen shows it focused, as a player
        looks before typing: the window takes typed text only once a box holds the focus, so the
        letters typed during a slow frame would not be text."""
        before = self.desktop.grab()
        self.desktop.keys("Tab", pause=0)
        self.changed(before, SIDEBAR, 100, limit=5)

    def fill_sign_in_form(self, email, password):
        """E-mail and password typed into the fields that Tab reaches first."""
        d = self.desktop
        self.tab_to_box()
        d.type(email)
        self.tab_to_box()
        d.type(password)

    def enter_code(self, code, after_step):
        """The six digits into the code boxes; the first box is reached with Tab."""
        d = self.desktop
        self.tab_to_box()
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
        button = accent_box(start, self.email_form)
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
