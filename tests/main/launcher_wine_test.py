#!/usr/bin/env python3
"""The Windows launcher program as a player starts it, under Wine on a private X server and in a
Wine prefix of its own: one instance only (a second start exits 1 and brings the first one's
window up), its window drawn (a screenshot is kept), the uninstall mode removing the game, and a
program folder and profile named in Latin-1, Japanese and "!" losing no asset and no record.

Arguments: the wine-run script, tovik_launcher.exe, the folder for the screenshot."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

WINE_RUN, LAUNCHER, SHOTS = (os.path.abspath(a) for a in sys.argv[1:4])
del sys.argv[1:]
ASSETS = os.path.join(os.path.dirname(os.path.abspath(LAUNCHER)), "assets")
# A folder name no ANSI code page holds whole.
FOREIGN = "José Ñoño 日本語 !"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"

TITLE = "Tovik Launcher"
UNINSTALL_TITLE = "Uninstall Ulmora"


def eventually(pred, limit=60.0, step=0.2):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = pred()
        if value:
            return value
        time.sleep(step)
    return pred()


class Desktop:
    """Xvfb on a free display and a fresh Wine prefix; both gone afterwards."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tovik-wine-")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        # Wine reads the arguments of its programs in the locale's character set: UTF-8 here.
        self.env = dict(os.environ, DISPLAY=":" + number, WINEPREFIX=os.path.join(self.folder, "prefix"),
                        WINEDEBUG="-all", LC_ALL="C.UTF-8")
        self.env.pop("WAYLAND_DISPLAY", None)
        # Creating the prefix takes a while; done once before anything is timed.
        subprocess.run([WINE_RUN, "cmd.exe", "/c", "ver"], env=self.env, capture_output=True, timeout=240)

    def end_programs(self):
        server = shutil.which("wineserver", path="/usr/lib/wine:" + os.environ.get("PATH", ""))
        if server:
            subprocess.run([server, "-k"], env=self.env, capture_output=True, timeout=60)

    def close(self):
        self.end_programs()
        self.xvfb.terminate()
        self.xvfb.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args, program=LAUNCHER, cwd=None):
        """The program running on; what it writes goes to a file, read by output()."""
        log = tempfile.TemporaryFile(mode="w+", dir=self.folder)
        process = subprocess.Popen([WINE_RUN, program, *args], env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, text=True, cwd=cwd)
        process.log = log
        return process

    @staticmethod
    def output(process):
        process.log.seek(0)
        return process.log.read()

    def run(self, *args, timeout=120):
        return subprocess.run([WINE_RUN, LAUNCHER, *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def windows(self, name, visible):
        cmd = ["xdotool", "search", *(["--onlyvisible"] if visible else []), "--name", "^" + name + "$"]
        r = subprocess.run(cmd, env=self.env, capture_output=True, text=True)
        return r.stdout.split()

    def geometry(self, window):
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                           capture_output=True, text=True, check=True)
        facts = dict(line.split("=", 1) for line in r.stdout.split())
        return {k: int(facts[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}

    def key(self, window, key):
        subprocess.run(["xdotool", "key", "--window", window, key], env=self.env, check=True)

    def drive_c(self, *parts):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def reg(self, *args):
        return subprocess.run([WINE_RUN, "reg", *args], env=self.env, capture_output=True, text=True, timeout=120)


class LauncherUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def tearDown(self):
        self.desktop.end_programs()

    def test_one_instance_whose_window_a_second_start_brings_up(self):
        d = self.desktop
        # Started for the tray, the window exists but is not shown.
        first = d.start("--tray")
        self.assertTrue(eventually(lambda: d.windows(TITLE, visible=False)), "the window was never made")
        self.assertEqual(d.windows(TITLE, visible=True), [])

        # The first instance listens for show requests once its tray icon is up, a moment after its
        # window exists: a request sent before then is not seen, so a start is repeated until one is.
        shown = []
        for _ in range(6):
            second = d.run()
            self.assertEqual(second.returncode, 1, second.stdout + second.stderr)
            self.assertNotIn("config", second.stdout + second.stderr, "a second instance loads nothing")
            shown = eventually(lambda: d.windows(TITLE, visible=True), limit=5)
            if shown:
                break
        self.assertTrue(shown, "the first instance did not show its window: " + d.output(first))
        self.assertIsNone(first.poll(), "the first instance keeps running")

        box = d.geometry(shown[0])
        self.assertEqual((box["WIDTH"], box["HEIGHT"]), (1280, 720))
        # A few frames later the screen is drawn: many colours inside the window, not one fill.
        time.sleep(3)
        os.makedirs(SHOTS, exist_ok=True)
        shot = os.path.join(SHOTS, "launcher-under-wine.png")
        subprocess.run(["import", "-window", "root", "-crop",
                        "{WIDTH}x{HEIGHT}+{X}+{Y}".format(**box), "+repage", shot], env=d.env, check=True)
        colours = subprocess.run(["identify", "-format", "%k", shot], capture_output=True, text=True, check=True)
        self.assertGreater(int(colours.stdout), 200, "the window looks empty: " + shot)

    def test_the_uninstall_mode_asks_removes_the_game_folder_and_says_so(self):
        d = self.desktop
        unknown = d.run("--uninstall-game", "other")
        self.assertEqual(unknown.returncode, 0)
        self.assertIn("Unknown game to uninstall: other", unknown.stdout + unknown.stderr)

        game = d.drive_c("TovikTecnologia", "Ulmora")
        os.makedirs(os.path.join(game, "data"))
        with open(os.path.join(game, "data", "pack.bin"), "wb") as f:
            f.write(b"game data")
        mode = d.start("--uninstall-game", "ulmora")
        question = eventually(lambda: d.windows(UNINSTALL_TITLE, visible=True))
        self.assertTrue(question, "no confirmation box")
        self.assertTrue(os.path.exists(game), "nothing goes before the answer")
        d.key(question[0], "y")
        # The box that says it is done replaces the question.
        done = eventually(lambda: [w for w in d.windows(UNINSTALL_TITLE, visible=True) if w != question[0]])
        self.assertTrue(done, "no box after the removal")
        self.assertFalse(os.path.exists(game))
        self.assertTrue(os.path.exists(d.drive_c("TovikTecnologia")), "only the game's own folder goes")
        d.key(done[0], "Return")
        self.assertEqual(mode.wait(timeout=60), 0, d.output(mode))

    def test_a_folder_and_profile_named_in_other_scripts_lose_no_asset_nor_record(self):
        d = self.desktop
        app = d.drive_c(FOREIGN, "app")
        os.makedirs(app)
        program = os.path.join(app, "tovik_launcher.exe")
        shutil.copy2(LAUNCHER, program)
        os.symlink(os.path.abspath(ASSETS), os.path.join(app, "assets"))
        with open(os.path.join(app, "settings.cfg"), "w") as f:
            f.write("ULMORA_SERVER_HOST=127.0.0.1\nULMORA_SERVER_PORT=9\n")
        # The profile's local data folder below a folder of the same name.
        local = "C:\\users\\" + FOREIGN + "\\AppData\\Local"
        os.makedirs(d.drive_c("users", FOREIGN, "AppData", "Local"))
        before = d.reg("query", SHELL_FOLDERS, "/v", "Local AppData").stdout
        kept = [line.split("REG_EXPAND_SZ", 1)[1].strip() for line in before.splitlines() if "REG_EXPAND_SZ" in line]
        added = d.reg("add", SHELL_FOLDERS, "/v", "Local AppData", "/t", "REG_EXPAND_SZ", "/d", local, "/f")
        self.assertEqual(added.returncode, 0, added.stdout + added.stderr)
        try:
            launcher = d.start(program=program, cwd=app)
            self.assertTrue(eventually(lambda: d.windows(TITLE, visible=True)), "no window: " + d.output(launcher))
            data = d.drive_c("users", FOREIGN, "AppData", "Local", "Tovik")
            log = os.path.join(data, "launcher.log")
            # The logo and the fonts are loaded by the first frame; a moment more for the log.
            self.assertTrue(eventually(lambda: os.path.isfile(log)), "no log in the profile: " + d.output(launcher))
            time.sleep(3)
            with open(log, encoding="utf-8") as f:
                lines = f.read()
            windows_app = "C:\\" + FOREIGN + "\\app"
            self.assertIn("Loaded config from " + windows_app + "\\settings.cfg", lines)
            self.assertNotIn("Failed to load", lines)
            self.assertNotIn("cannot read", lines)
            with open(os.path.join(data, "launcher.path"), encoding="utf-8") as f:
                self.assertEqual(f.read(), windows_app + "\\tovik_launcher.exe")
        finally:
            d.end_programs()
            if kept:
                d.reg("add", SHELL_FOLDERS, "/v", "Local AppData", "/t", "REG_EXPAND_SZ", "/d", kept[0], "/f")
            else:
                d.reg("delete", SHELL_FOLDERS, "/v", "Local AppData", "/f")
            shutil.rmtree(d.drive_c(FOREIGN), ignore_errors=True)
            shutil.rmtree(d.drive_c("users", FOREIGN), ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
