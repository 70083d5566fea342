#!/usr/bin/env python3
"""The whole journey through the real window, over the setup of scripts/run: the demo folder that
tools/release-service/prepare-demo.sh lays out, the release service of serve.sh and the login server
with the demo account. Sign in with the code from the server's output; install the sample game, with
the release service stopped in the middle of the download and started again; play (the stand-in
client takes the session, hands one back and ends, the launcher hides and comes back); the launcher
updates itself under scripts/run, which follows it through its swap to the next version and ends the
demo only when that one is closed; the game is removed with --uninstall-game. Each step leaves a
screenshot.

Arguments: the build folder (its tovik_launcher_demo, tovik_launcher_demo_next, login-server,
package tool, stand-in client and keys), the screenshot folder and the release service's port
(compiled into the program)."""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from journey import (HEIGHT, SIDEBAR, TITLE, WIDTH, Desktop, Journey, LoginServer, Shot, eventually,
                     in_own_group_ending_with_parent)

BUILD, SHOTS, SERVICE_PORT = sys.argv[1:4]
del sys.argv[1:4]

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RELEASE_TOOLS = os.path.join(ROOT, "tools", "release-service")
PROGRAM = "tovik_launcher_demo"
with open(os.path.join(RELEASE_TOOLS, "demo-account")) as account:
    EMAIL, PASSWORD = account.read().split()[:2]
# Slow enough that the service is stopped while the game package's body is still coming.
PACING = "location /packages/ulmora- { limit_rate %d; }\n"
GAME_PANEL = (SIDEBAR[2], 0, WIDTH - SIDEBAR[2], HEIGHT)
GAME_BUTTON = (1170, 627)  # the game panel's action button, at the lower right
# The password of the keyring daemon that scripts/run starts over the demo's home, as its here-string
# hands it over: with the newline.
DEMO_KEYRING_PASSWORD = "tovik-demo-keyring\n"


def yes_button(x, y, w, h):
    """Where the Yes button of a message box at x, y, w, h lies."""
    return x + w // 2 - 50, y + h - 25


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise RuntimeError(name + " is not in the build's cache")


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def processes_running(exe):
    """The ids of the processes whose program is `exe`."""
    out = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % name) == exe:
                    out.append(int(name))
            except OSError:
                pass
    return out


class ReleaseService:
    """serve.sh over the demo's release folder, the game package paced."""

    def __init__(self, demo, rate):
        self.demo = demo
        self.extra = os.path.join(demo, "service", "pacing.conf")
        with open(self.extra, "w") as f:
            f.write(PACING % rate)
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(["sh", os.path.join(RELEASE_TOOLS, "serve.sh"), os.path.join(self.demo, "service"),
                                         SERVICE_PORT, os.path.join(self.demo, "release"), self.extra],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not eventually(self.port_open, limit=10):
            raise RuntimeError("the release service did not start on port %s" % SERVICE_PORT)

    def port_open(self):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", int(SERVICE_PORT))) == 0

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        eventually(lambda: not self.port_open(), limit=5)


class DemoRun:
    """scripts/run over the journey's demo folder and build, on the journey's X server; its output (the
    launcher's with it) goes to a file."""

    def __init__(self, desktop, demo):
        self.log_path = os.path.join(demo, "scripts-run.log")
        self.log = open(self.log_path, "w")
        env = dict(desktop.env, TOVIK_SKIP_DEPS="1", TOVIK_RUN_BUILD=os.path.abspath(BUILD), TOVIK_RUN_DEMO=demo)
        self.process = subprocess.Popen([os.path.join(ROOT, "scripts", "run")], cwd=ROOT, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, preexec_fn=in_own_group_ending_with_parent)

    def output(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def lines_after(self, text):
        return [line for line in self.output().splitlines() if text in line]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=10)
        self.log.close()


class GameJourney(Journey):
    """The cases run in the order of their names, each where the one before left the launcher."""

    @classmethod
    def setUpClass(cls):
        cls.shots = SHOTS
        cls.clear_shots(SHOTS)
        cls.demo = tempfile.mkdtemp(prefix="tovik-game-journey-")
        cls.prepare("no-update")
        # scripts/run, which the launcher's update goes through, unlocks the same keyring.
        cls.desktop = Desktop(cls.demo, keyring_password=DEMO_KEYRING_PASSWORD)
        cls.desktop.use_program(PROGRAM)
        cls.exe = os.path.join(cls.desktop.app, PROGRAM)
        # A notification area: the launcher hides into it while the game runs. The host ends by
        # itself after a while; it must outlast the whole journey, however slow the machine.
        tray = cls.desktop._start([os.path.join(BUILD, "tray-host"), "--exit-after-ms", "900000"],
                                  stdout=subprocess.PIPE, text=True)
        if tray.stdout.readline().strip() != "ready":
            raise RuntimeError("the notification-area host did not start")
        cls.server = LoginServer(os.path.join(BUILD, "login-server"), os.path.join(BUILD, "loopback-cert"), cls.demo,
                                 ["--account", EMAIL + ":" + PASSWORD])
        cls.desktop.configure(cls.server.port)
        package = [n for n in os.listdir(os.path.join(cls.demo, "release", "packages")) if n.startswith("ulmora-")][0]
        size = os.path.getsize(os.path.join(cls.demo, "release", "packages", package))
        # About ten seconds for the whole game package.
        cls.service = ReleaseService(cls.demo, max(size // 10, 64 * 1024))
        cls.release_done = os.path.join(cls.demo, "client-may-end")
        cls.client_record = os.path.join(cls.demo, "client-record.txt")
        cls.desktop.env.update(TOVIK_STAND_IN_RECORD=cls.client_record, TOVIK_STAND_IN_WAIT_FOR=cls.release_done,
                               TOVIK_STAND_IN_RETURN_TOKEN="returned-by-the-client")
        cls.launcher = None
        cls.demo_run = None
        cls.runs = 0
        cls.sign_in_seconds = []

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.launcher:
                cls.launcher.stop()
            if cls.demo_run:
                cls.demo_run.stop()
            # The launcher that its update started and the client are no children of this test.
            client = os.path.join(cls.desktop.env["XDG_DATA_HOME"], "TovikTecnologia", "Ulmora", "ulmora-client.exe")
            for pid in processes_running(cls.exe) + processes_running(client):
                os.kill(pid, signal.SIGKILL)
            cls.server.stop()
            cls.service.stop()
        finally:
            cls.desktop.close()

    @classmethod
    def prepare(cls, mode):
        subprocess.run(["sh", os.path.join(RELEASE_TOOLS, "prepare-demo.sh"), BUILD, cls.demo, SERVICE_PORT, mode],
                       check=True)

    # ---- helpers ------------------------------------------------------------------------------

    def game_dir(self):
        return os.path.join(self.desktop.env["XDG_DATA_HOME"], "TovikTecnologia", "Ulmora")

    def leftovers(self):
        """Files of an unfinished download or install anywhere in the home."""
        found = []
        for root, _, names in os.walk(self.desktop.home):
            found += [os.path.join(root, n) for n in names if n.endswith(".part") or n == "install.pending"]
        return found

    def press_game_button(self, step):
        """The game panel's action button, after a screenshot of what it showed."""
        before = self.shot(step)
        self.desktop.click(*GAME_BUTTON)
        return before

    def answer_uninstall(self, process):
        """Yes to the question, then OK to the report: each box kept in a screenshot."""
        d = self.desktop
        for n, answer in enumerate(("yes", "ok")):
            boxes = eventually(lambda: [w for w in d.top_windows() if w[1]], limit=20)
            self.assertTrue(boxes, "no box %d from the uninstall" % (n + 1))
            window, title, x, y, w, h = boxes[0]
            self.shot("e%d-uninstall-%s" % (n + 1, re.sub(r"\W+", "-", title).strip("-").lower()))
            if answer == "yes":
                d.click(*yes_button(x, y, w, h))
            else:
                d.x("windowfocus", "--sync", window, check=False)
                d.x("key", "Return")
            # The next box may come in a window of the same id.
            self.assertTrue(eventually(lambda: boxes[0] not in d.top_windows(), limit=5),
                            "the %r box stayed: %s" % (title, d.top_windows()))

    def window_shown(self):
        return bool(self.desktop.window_named("Tovik Launcher"))

    def wait_for_line(self, text, limit=30):
        found = eventually(lambda: self.launcher.lines_after(text), limit=limit)
        self.assertTrue(found, "the launcher never logged %r%s" % (text, self.tail()))
        return found

    # ---- the journey --------------------------------------------------------------------------

    def test_a_sign_in_with_the_demo_account(self):
        started = time.monotonic()
        launcher = self.start_launcher()
        first_frame = time.monotonic() - started
        form = self.shot("a1-sign-in-form")
        type(self).email_form = form
        print("\nfrom the start to the first frame: %.2f s; resident memory at the sign-in form: %d KiB"
              % (first_frame, resident_kib(launcher.process.pid)), file=sys.stderr)
        self.sign_in(EMAIL, PASSWORD, "a2", keep=True)
        type(self).signed_in = True

    def test_b_install_with_the_service_stopped_in_the_middle(self):
        self.require("signed_in", "nobody signed in")
        service = self.service
        before = self.press_game_button("b1-install-button")
        downloads = os.path.join(self.desktop.env["XDG_DATA_HOME"], "Tovik", "downloads")
        self.assertTrue(eventually(lambda: os.path.isdir(downloads) and os.listdir(downloads), limit=15),
                        "no package download began" + self.tail())
        time.sleep(2)
        progress = self.shot("b2-downloading", limit=0.5)
        self.assertGreater(progress.pixels_differing(before, GAME_PANEL), 200, "no progress on the game panel")
        service.stop()
        failed = self.wait_for_line("download failed")
        self.dismiss_boxes("b3-download-failed")
        error = self.shot("b3-download-failed")
        self.assertGreater(error.pixels_differing(progress, GAME_PANEL), 200, "the failure shows nothing")
        self.assertNotIn("downloaded and verified", self.launcher.output(), failed)

        service.start()
        self.press_game_button("b4-retry")
        self.wait_for_line("downloaded and verified", limit=60)
        # A first install waits for the player's press, and tells of the files it writes in a box.
        self.press_game_button("b5-install-button")
        self.dismiss_boxes("b5-install-notice", expect=["Your antivirus may warn you"])
        self.wait_for_line("installed", limit=60)
        self.dismiss_boxes("b6-installed")
        self.shot("b6-play-button")
        self.assertEqual(self.leftovers(), [], "left from the download or the install")
        self.assertTrue(os.path.isfile(os.path.join(self.game_dir(), "ulmora-client.exe")),
                        "no client in " + self.game_dir())
        print("\nresident memory after the install: %d KiB" % resident_kib(self.launcher.process.pid), file=sys.stderr)
        type(self).installed = True

    def test_c_play_hides_the_launcher_until_the_client_ends(self):
        self.require("installed", "the game is not installed")
        self.press_game_button("c1-play-button")
        self.assertTrue(eventually(lambda: os.path.exists(self.client_record), limit=20),
                        "the client did not start" + self.tail())
        with open(self.client_record) as f:
            record = f.read()
        self.assertRegex(record, r"handoff=\S+", "the client was handed no session")
        self.assertTrue(eventually(lambda: not self.window_shown(), limit=10), "the launcher stayed on the screen" + self.tail())
        self.shot("c2-client-running")
        open(self.release_done, "w").close()
        self.wait_for_line("ulmora exited (exit code: 0)", limit=20)
        self.assertTrue(eventually(self.window_shown, limit=10), "the launcher did not come back" + self.tail())
        self.shot("c3-launcher-back")
        stored = subprocess.run(["secret-tool", "search", "--all", "xdg:schema", "org.tovik.Launcher.Credential"],
                                env=self.desktop.env, capture_output=True, text=True)
        self.assertIn("returned-by-the-client", stored.stdout.replace("\0", ""),
                      "the session the client handed back is not the one kept")
        type(self).played = True

    def test_d_the_launcher_updates_itself_under_scripts_run(self):
        self.require("installed", "the game is not installed")
        # scripts/run brings its own release service (offering the next launcher), login server and
        # keyring daemon over the same demo folder, and starts the launcher: the journey's go first.
        if self.launcher:
            self.launcher.stop()
            type(self).launcher = None
        self.service.stop()
        self.server.stop()
        self.desktop.stop_keyring()
        next_version = cache_value("TOVIK_NEXT_VERSION")
        greeting = ("tovik-launcher/" + next_version).encode().hex()
        run = type(self).demo_run = DemoRun(self.desktop, self.demo)
        tail = lambda: "\n--- scripts/run:\n" + run.output()[-4000:]
        self.assertTrue(eventually(lambda: run.lines_after("launcher update available: %s" % next_version)
                                   or run.process.poll() is not None, limit=120)
                        and run.process.poll() is None, "scripts/run offered no update" + tail())
        black = Shot(bytes(WIDTH * HEIGHT * 3))
        self.assertTrue(eventually(lambda: self.desktop.window_named(TITLE) and
                                   self.desktop.grab().pixels_differing(black, SIDEBAR) > SIDEBAR[2] * HEIGHT // 2,
                                   limit=60), "the launcher of scripts/run drew nothing" + tail())
        self.desktop.x("mousemove", "900", "400")
        old = processes_running(self.exe)
        self.assertEqual(len(old), 1, "not one launcher: %s" % old)
        self.press_game_button("d1-update-button")
        self.assertTrue(eventually(lambda: run.lines_after("Updating launcher"), limit=30), "no update" + tail())
        self.assertTrue(eventually(lambda: not os.path.exists("/proc/%d" % old[0]), limit=60),
                        "the launcher did not end for its update" + tail())
        self.assertTrue(eventually(lambda: [p for p in processes_running(self.exe) if p != old[0]], limit=30),
                        "no launcher came back" + tail())
        self.assertIsNone(run.process.poll(), "scripts/run ended with the launcher that updated itself" + tail())
        self.assertTrue(eventually(self.window_shown, limit=60), "the new launcher shows no window")
        # The release carries the next program without its debugging sections.
        expected = os.path.join(self.demo, "next-stripped")
        subprocess.run(["strip", "-o", expected, os.path.join(BUILD, "tovik_launcher_demo_next")], check=True)
        self.assertTrue(subprocess.run(["cmp", "-s", expected, self.exe]).returncode == 0,
                        "the launcher's file is not the next version's")
        os.remove(expected)
        # The new launcher's greeting to the login server of scripts/run names its version.
        record = os.path.join(self.demo, "frames-received.txt")

        def greeted():
            if not os.path.exists(record):
                return False
            with open(record) as f:
                return greeting in f.read()
        self.assertTrue(eventually(greeted, limit=30),
                        "the login server was never greeted by version " + next_version + tail())
        self.shot("d2-new-version")
        self.assertIsNone(run.process.poll(), "scripts/run ended while the new launcher runs" + tail())

        # Closing the last launcher ends the demo, and its services with it.
        for pid in processes_running(self.exe):
            os.kill(pid, signal.SIGTERM)
        try:
            code = run.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("scripts/run went on after the last launcher ended" + tail())
        self.assertEqual(code, 0, "the first launcher did not end with 0 for its update" + tail())
        self.assertTrue(eventually(lambda: not self.service.port_open(), limit=10),
                        "the release service of scripts/run went on")
        type(self).updated = True

    def test_e_uninstall_removes_the_game_entry_and_shortcut(self):
        self.require("installed", "the game is not installed")
        open(self.release_done, "w").close()  # a client still running would stop the uninstall
        client = os.path.join(self.game_dir(), "ulmora-client.exe")
        self.assertTrue(eventually(lambda: not processes_running(client), limit=10), "the client does not end")
        for pid in processes_running(self.exe):
            os.kill(pid, signal.SIGTERM)
        eventually(lambda: not processes_running(self.exe), limit=20)
        data = self.desktop.env["XDG_DATA_HOME"]
        entry = os.path.join(data, "applications", "Tovik.Ulmora.desktop")
        shortcuts = lambda: [os.path.join(r, n) for r, _, ns in os.walk(os.path.join(self.desktop.home, "Desktop"))
                             for n in ns]
        self.assertTrue(os.path.exists(entry), "no installed-apps entry before the uninstall")
        self.assertTrue(shortcuts(), "no desktop shortcut before the uninstall")
        uninstall = subprocess.Popen([self.exe, "--uninstall-game", "ulmora"], cwd=self.desktop.app,
                                     env=self.desktop.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertTrue(eventually(lambda: [w for w in self.desktop.top_windows() if w[1]], limit=20),
                        "the uninstall asked nothing")
        self.answer_uninstall(uninstall)
        out, _ = uninstall.communicate(timeout=30)
        self.assertEqual(uninstall.returncode, 0, out)
        self.assertFalse(os.path.exists(self.game_dir()), "the game folder stayed")
        self.assertFalse(os.path.exists(entry), "the installed-apps entry stayed")
        self.assertEqual(shortcuts(), [], "the shortcut stayed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
