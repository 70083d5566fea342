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
import subprocess
import sys
import time
import unittest

from journey import (HEIGHT, SIDEBAR, WIDTH, Desktop, Journey, LoginServer, accent_box, end_with_parent, eventually)

LAUNCHER, SERVER, CERT_DIR, ASSETS, SHOTS, SERVICE_DIR, SERVICE_PORT = sys.argv[1:8]
del sys.argv[1:8]

HTTPS_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "https-fixture")

SIGN_UP_BUTTON = (644, 609, 331, 44)  # the terms overlay's
SIGN_OUT_LINK = (177, 437)  # the account panel's

EMAIL = "journey@gmail.com"
PASSWORD = "Quiet-river-2931"
NEW_PASSWORD = "Amber-lantern-7745"
NEW_EMAIL = "newcomer@gmail.com"
NEW_ACCOUNT_PASSWORD = "Silver-meadow-5820"
REVIEW_EMAIL = "review@gmail.com"
BANNED_EMAIL = "banned@gmail.com"
KICKED_EMAIL = "kicked@gmail.com"
OTHER_PASSWORD = "Copper-harbor-6614"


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


class SignInJourney(Journey):
    """The cases run in the order of their names and share one desktop, one login server and the
    stored session: each starts where the one before left the launcher."""

    @classmethod
    def setUpClass(cls):
        cls.shots = SHOTS
        cls.clear_shots(SHOTS)
        cls.desktop = Desktop()
        cls.desktop.install_program(LAUNCHER, ASSETS)
        cls.server = LoginServer(SERVER, CERT_DIR, cls.desktop.folder, [
            "--account", EMAIL + ":" + PASSWORD,
            "--account", REVIEW_EMAIL + ":" + OTHER_PASSWORD, "--under-review", REVIEW_EMAIL,
            "--account", BANNED_EMAIL + ":" + OTHER_PASSWORD, "--banned", BANNED_EMAIL,
            "--account", KICKED_EMAIL + ":" + OTHER_PASSWORD, "--kicked", KICKED_EMAIL])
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

        self.tab_to_box()
        focused = self.shot("a2-email-focused")
        d.type(EMAIL)
        typed = self.shot("a3-email-typed")
        # The address drawn in the field: far more than a caret's worth of pixels changed.
        self.assertGreater(focused.pixels_differing(first, SIDEBAR), 0, "Tab put no focus on the e-mail field")
        self.assertGreater(typed.pixels_differing(focused, SIDEBAR), 150, "the typed e-mail is not shown")
        self.tab_to_box()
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
        button = accent_box(quick, self.email_form)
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
        self.tab_to_box()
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
        self.tab_to_box()
        d.type(NEW_ACCOUNT_PASSWORD)
        self.tab_to_box()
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
        self.tab_to_box()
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
        d.keys("Tab")
        self.tab_to_box()
        d.type(NEW_PASSWORD)
        self.tab_to_box()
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
