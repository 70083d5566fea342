#!/usr/bin/env python3
"""The game journey of the Windows program under Wine, on a private X server and in a Wine prefix
of its own, over the demo's setup (tools/release-service/prepare-demo.sh from the Windows build
folder: the release at https://localhost:PORT/, served by the system's nginx, and the login server
of the Windows build with the demo account): sign in with the code from the server's output;
download, verify and install the sample game; the installed-apps entry (read with `wine reg query`)
and the desktop shortcut; Play with the stand-in client (ulmora-client.exe takes the hand-off from
the Credential Manager and hands a session back); the launcher's own update as far as Wine carries
it; and --uninstall-game ulmora. Each step leaves a screenshot.

Arguments: the wine-run script, the Windows build folder, the screenshot folder and the release
service's port (compiled into the program)."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from journey import SIDEBAR, TITLE, Desktop, Journey, LoginServer, eventually, end_with_parent

WINE_RUN, BUILD, SHOTS, SERVICE_PORT = sys.argv[1:5]
del sys.argv[1:5]

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RELEASE_TOOLS = os.path.join(ROOT, "tools", "release-service")
PROGRAM = "tovik_launcher_demo.exe"
with open(os.path.join(RELEASE_TOOLS, "demo-account")) as account:
    EMAIL, PASSWORD = account.read().split()[:2]
GAME_BUTTON = (1170, 627)  # the game panel's action button, at the lower right
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovik.Ulmora"
# Windows of Wine's own (its desktop, the notification area, input-method helpers), never boxes.
WINE_WINDOWS = re.compile(r"^(Wine\b.*|Default IME|MSCTFIME UI|explorer\.exe)$")


def windows_path(path):
    """A Linux path as a Windows program reads it from any folder: on Wine's drive Z:, the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wineserver():
    return shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", "")) or "wineserver"


class WineDesktop(Desktop):
    """Xvfb and a fresh Wine prefix in the demo folder; the launcher runs from app/. Only the X side
    of the Linux desktop is used: Wine keeps the secrets (its Credential Manager) and the settings
    (its registry) in the prefix."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.runs = []
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8")
        read, write = os.pipe()
        self.xvfb = self._start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                                 "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.env["DISPLAY"] = ":" + numbers.readline().strip()
        # The prefix is made once, before anything is timed; English, so the first-start language
        # picker does not cover the window.
        self.wine("cmd.exe", "/c", "ver", timeout=240)
        self.wine("reg", "add", r"HKCU\Software\Tovik", "/v", "language", "/t", "REG_SZ", "/d", "en", "/f")
        self.app = os.path.join(folder, "app")
        self.program = os.path.join(self.app, PROGRAM)
        self.home = self.profile()

    def wine(self, *args, timeout=120):
        return subprocess.run([WINE_RUN, *args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def profile(self):
        users = [p for p in glob.glob(os.path.join(self.env["WINEPREFIX"], "drive_c", "users", "*"))
                 if os.path.basename(p) != "Public"]
        return users[0]

    def local(self, *parts):
        return os.path.join(self.home, "AppData", "Local", *parts)

    def end_programs(self):
        subprocess.run([wineserver(), "-k"], env=self.env, capture_output=True, timeout=60)

    def close(self):
        self.end_programs()
        for p in reversed(self.processes):
            if p.poll() is None:
                p.kill()
                p.wait(timeout=10)


class WineLauncher:
    """One run of the program under Wine. Its lines are read from the log file it keeps in the
    launcher data folder (what Wine passes on of its standard streams goes to a file beside)."""

    def __init__(self, desktop, number, *args):
        self.desktop = desktop
        self.out_path = os.path.join(desktop.folder, "launcher-%d.out" % number)
        self.log_file = desktop.local("Tovik", "launcher.log")
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen([WINE_RUN, desktop.program, *args], cwd=desktop.app, env=desktop.env,
                                        stdout=self.out, stderr=subprocess.STDOUT, preexec_fn=end_with_parent)
        found = eventually(lambda: self.process.poll() is not None or desktop.window_named(TITLE), limit=90)
        if not found or found is True:
            raise RuntimeError("no launcher window (exit %s):\n%s" % (self.process.poll(), self.output()))
        self.window = found[0]
        desktop.x("mousemove", "900", "400")

    def output(self):
        try:
            with open(self.log_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def lines_after(self, text, start=0):
        return [line for line in self.output().splitlines()[start:] if text in line]

    def stop(self):
        self.desktop.end_programs()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.out.close()


class WindowsGameJourney(Journey):
    """The cases run in the order of their names, each where the one before left the launcher."""

    @classmethod
    def setUpClass(cls):
        cls.shots = SHOTS
        cls.clear_shots(SHOTS)
        cls.demo = tempfile.mkdtemp(prefix="tovik-windows-journey-")
        cls.prepare("no-update")
        cls.desktop = WineDesktop(cls.demo)
        # The login server of the Windows build, under Wine like the launcher.
        server = os.path.join(cls.demo, "login-server")
        with open(server, "w") as f:
            f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (WINE_RUN, os.path.join(BUILD, "login-server.exe")))
        os.chmod(server, 0o755)
        cls.server = LoginServer(server, os.path.join(BUILD, "loopback-cert"), cls.demo,
                                 ["--account", EMAIL + ":" + PASSWORD])
        with open(os.path.join(cls.desktop.app, "settings.cfg"), "w") as f:
            f.write("ULMORA_SERVER_HOST=127.0.0.1\nULMORA_SERVER_PORT=%d\n" % cls.server.port)
        cls.service = subprocess.Popen(["sh", os.path.join(RELEASE_TOOLS, "serve.sh"), os.path.join(cls.demo, "service"),
                                        SERVICE_PORT, os.path.join(cls.demo, "release")],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=end_with_parent)
        cls.release_done = os.path.join(cls.demo, "client-may-end")
        cls.client_record = os.path.join(cls.demo, "client-record.txt")
        # Wine hands the variables on to the launcher and from it to the client.
        # (the client runs from the game folder on drive C:, so the paths name their drive).
        cls.desktop.env.update(TOVIK_STAND_IN_RECORD=windows_path(cls.client_record),
                               TOVIK_STAND_IN_WAIT_FOR=windows_path(cls.release_done),
                               TOVIK_STAND_IN_RETURN_TOKEN="returned-by-the-client")
        cls.launcher = None
        cls.runs = 0
        cls.sign_in_seconds = []

    @classmethod
    def tearDownClass(cls):
        try:
            cls.desktop.close()
            cls.server.stop()
            cls.service.terminate()
            cls.service.wait(timeout=10)
        finally:
            shutil.rmtree(cls.demo, ignore_errors=True)

    @classmethod
    def prepare(cls, mode):
        subprocess.run(["sh", os.path.join(RELEASE_TOOLS, "prepare-demo.sh"), BUILD, cls.demo, SERVICE_PORT, mode],
                       check=True, env=dict(os.environ, WINEPREFIX=os.path.join(cls.demo, "prefix"), WINEDEBUG="-all"))

    @classmethod
    def start_launcher(cls, *args):
        if cls.launcher:
            cls.launcher.stop()
        cls.runs += 1
        cls.launcher = WineLauncher(cls.desktop, cls.runs, *args)
        time.sleep(3)  # the first frames
        return cls.launcher

    def boxes(self):
        return [w for w in self.desktop.top_windows()
                if w[0] != self.launcher.window and w[1] and w[1] != TITLE and not WINE_WINDOWS.match(w[1])]

    def game_dir(self):
        """On the system drive, as a player's game folder."""
        return os.path.join(self.desktop.env["WINEPREFIX"], "drive_c", "TovikTecnologia", "Ulmora")

    def press_game_button(self, step):
        before = self.shot(step)
        self.desktop.click(*GAME_BUTTON)
        return before

    def wait_for_line(self, text, limit=30):
        found = eventually(lambda: self.launcher.lines_after(text), limit=limit)
        self.assertTrue(found, "the launcher never logged %r%s" % (text, self.tail()))
        return found

    def uninstall_entry(self):
        return self.desktop.wine("reg", "query", UNINSTALL_KEY)

    def shortcuts(self):
        return glob.glob(os.path.join(self.desktop.home, "Desktop", "*.lnk"))

    # ---- the journey --------------------------------------------------------------------------

    def test_a_sign_in_with_the_demo_account(self):
        self.start_launcher()
        type(self).email_form = self.shot("a1-sign-in-form")
        self.sign_in(EMAIL, PASSWORD, "a2", keep=True)
        type(self).signed_in = True

    def test_b_download_verify_and_install(self):
        self.require("signed_in", "nobody signed in")
        self.press_game_button("b1-install-button")
        self.wait_for_line("downloaded and verified", limit=90)
        self.press_game_button("b2-install-button")
        self.dismiss_boxes("b2-install-notice", expect=["Your antivirus may warn you"])
        self.wait_for_line("installed", limit=90)
        self.dismiss_boxes("b3-installed")
        self.shot("b3-play-button")
        self.assertTrue(os.path.isfile(os.path.join(self.game_dir(), "ulmora-client.exe")), "no client installed")
        entry = self.uninstall_entry()
        self.assertEqual(entry.returncode, 0, "no installed-apps entry: " + entry.stdout + entry.stderr)
        self.assertRegex(entry.stdout, r"UninstallString\s+REG_SZ\s+\"[^\"]+tovik_launcher_demo\.exe\" --uninstall-game ulmora")
        self.assertIn("DisplayVersion", entry.stdout)
        self.assertTrue(self.shortcuts(), "no desktop shortcut" + self.tail())
        type(self).installed = True

    def test_c_play_hands_the_session_to_the_client_and_back(self):
        self.require("installed", "the game is not installed")
        self.press_game_button("c1-play-button")
        self.assertTrue(eventually(lambda: os.path.exists(self.client_record), limit=30),
                        "the client did not start" + self.tail())
        with open(self.client_record) as f:
            self.assertRegex(f.read(), r"handoff=\S+", "the client was handed no session")
        self.shot("c2-client-running")
        open(self.release_done, "w").close()
        self.wait_for_line("ulmora exited (exit code: 0)", limit=30)
        self.assertTrue(eventually(lambda: self.desktop.window_named(TITLE), limit=15), "the launcher did not come back")
        self.shot("c3-launcher-back")

    def test_d_the_launcher_update_runs_as_far_as_wine_allows(self):
        """Staged, the swap script started: the launcher ends only once the script has written
        "swap.started" (and takes the file away), and the script's log begins. Wine's robocopy.exe
        knows few of the script's switches and copies nothing, so the swap itself is not asserted;
        where it stopped is printed."""
        self.require("installed", "the game is not installed")
        self.prepare("update")
        self.start_launcher()
        self.wait_for_line("launcher update available", limit=60)
        old = self.launcher.process
        self.press_game_button("d1-update-button")
        self.wait_for_line("Updating launcher", limit=120)
        self.assertEqual(old.wait(timeout=90), 0, "the launcher did not end for its update" + self.tail())
        update = self.desktop.local("Tovik", "self_update")
        self.assertTrue(os.path.isdir(os.path.join(update, "staging")), "nothing staged: " + str(os.listdir(update)))
        log = os.path.join(update, "swap.log")
        self.assertTrue(eventually(lambda: os.path.exists(log), limit=30), "the swap script logged nothing")
        failed = os.path.join(update, "swap_failed")
        # The script ends by starting a launcher again, after the copy or its failure.
        eventually(lambda: os.path.exists(failed) or not os.path.isdir(os.path.join(update, "staging")), limit=60)
        back = eventually(lambda: self.desktop.window_named(TITLE), limit=30)
        with open(log, errors="replace") as f:
            swap_log = f.read()
        self.assertIn("swap", swap_log.lower())
        code = None
        if os.path.exists(failed):
            with open(failed, errors="replace") as f:
                code = f.read().strip()
        print("\nthe swap under Wine: left %s; the copy's failure code %s; a launcher back: %s\n%s"
              % (sorted(os.listdir(update)), code, bool(back), swap_log), file=sys.stderr)
        self.launcher.out.close()
        type(self).launcher = None

    def test_e_uninstall_removes_the_game_entry_and_shortcut(self):
        self.require("installed", "the game is not installed")
        open(self.release_done, "w").close()
        self.desktop.end_programs()
        mode = subprocess.Popen([WINE_RUN, self.desktop.program, "--uninstall-game", "ulmora"], cwd=self.desktop.app,
                                env=self.desktop.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                preexec_fn=end_with_parent)
        d = self.desktop
        for n, key in enumerate(("y", "Return")):
            boxes = eventually(lambda: [w for w in d.top_windows() if w[1].startswith("Uninstall")], limit=60)
            self.assertTrue(boxes, "no box %d from the uninstall" % (n + 1))
            self.shot("e%d-uninstall" % (n + 1))
            d.x("key", "--window", boxes[0][0], key)
            self.assertTrue(eventually(lambda: boxes[0] not in d.top_windows(), limit=20), "the box stayed")
        out, _ = mode.communicate(timeout=60)
        self.assertEqual(mode.returncode, 0, out)
        self.assertFalse(os.path.exists(self.game_dir()), "the game folder stayed")
        self.assertNotEqual(self.uninstall_entry().returncode, 0, "the installed-apps entry stayed")
        self.assertEqual(self.shortcuts(), [], "the shortcut stayed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
