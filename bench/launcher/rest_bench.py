#!/usr/bin/env python3
"""The release launcher at rest and at start against a bare SDL window, in one run under one X
server (see rest-bench.sh, which starts it):

  rest_bench.py BUILD_DIR [SECONDS [STARTS]]

The launcher is the demo program over the demo's setup (tools/release-service/prepare-demo.sh, the
release service of serve.sh, the login server with the demo account, a notification-area host),
driven through its window as the journeys drive it (tests/journey/journey.py). In each state a
player rests in, nothing is touched for SECONDS (20) and the processor time of the program (all its
threads, /proc/<pid>/task/*/schedstat) and of the X server, and the presents (counted by
present_log.so), are taken. The start is timed STARTS (3) times for each program, the two
alternating: from the moment before the program is started to its first present and to the present
from which the image stays what it is at the end (the frames are read back and hashed in these runs
only). Resident and proportional memory (/proc/<pid>/smaps_rollup) are read at the sign-in form
and, for the bare window, at rest. A table of medians and ratios is printed."""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "journey"))
from journey import Desktop, Journey, Launcher, LoginServer, eventually  # noqa: E402

RELEASE_TOOLS = os.path.join(ROOT, "tools", "release-service")
PROGRAM = "tovik_launcher_demo"
with open(os.path.join(RELEASE_TOOLS, "demo-account")) as account:
    EMAIL, PASSWORD = account.read().split()[:2]
SETTLE = 5.0  # seconds given to each state before its measurement starts
START_WATCH = 8.0  # seconds of presents watched after each start


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise RuntimeError(name + " is not in the build's cache")


def cpu_ns(pid):
    """Time on a processor of every live thread of the process, in nanoseconds."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def memory_kib(pid):
    facts = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ("Rss:", "Pss:"):
                facts[parts[0][:-1]] = int(parts[1])
    return facts


def presents(log):
    """(time in seconds on the monotonic clock, image hash) of every present logged."""
    out = []
    try:
        with open(log) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    out.append((int(parts[0]) / 1e9, int(parts[1])))
    except OSError:
        pass
    return out


def start_times(log, started):
    """Seconds from `started` to the first present, and to the present from which every image is
    one of those shown in the last second watched (a blinking caret alternates two)."""
    shown = presents(log)
    if not shown:
        return None, None
    end = shown[-1][0]
    final = {h for t, h in shown if t >= end - 1.0}
    settled = shown[0][0]
    for i in range(len(shown) - 1, -1, -1):
        if shown[i][1] not in final:
            settled = shown[i + 1][0]
            break
    return shown[0][0] - started, settled - started


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver(Journey):
    """The journeys' steps (sign-in form, message boxes, code boxes), outside a test run."""

    def runTest(self):
        pass


class Bench:
    def __init__(self, build, seconds, starts):
        self.build, self.seconds, self.starts = build, seconds, starts
        self.demo = tempfile.mkdtemp(prefix="tovik-rest-bench-")
        self.port = cache_value(build, "TOVIK_LOOPBACK_SERVICE_PORT")
        subprocess.run(["sh", os.path.join(RELEASE_TOOLS, "prepare-demo.sh"), build, self.demo, self.port,
                        "no-update"], check=True, stdout=subprocess.DEVNULL)
        self.desktop = Desktop(self.demo)
        self.desktop.use_program(PROGRAM)
        if os.environ.get("TOVIK_REST_BENCH_PERF"):
            # The demo's copy is stripped: perf report --symfs=FOLDER/symfs finds the build's.
            symfs = os.path.join(os.environ["TOVIK_REST_BENCH_PERF"], "symfs") + os.path.dirname(self.desktop.program)
            os.makedirs(symfs, exist_ok=True)
            shutil.copy2(os.path.join(build, PROGRAM), symfs)
        self.desktop.env["LD_PRELOAD"] = os.path.join(build, "present_log.so")
        self.logs = 0
        self.tray = self.desktop._start([os.path.join(build, "tray-host"), "--exit-after-ms", "3600000"],
                                        stdout=subprocess.PIPE, text=True)
        if self.tray.stdout.readline().strip() != "ready":
            raise RuntimeError("the notification-area host did not start")
        self.server = LoginServer(os.path.join(build, "login-server"), os.path.join(build, "loopback-cert"), self.demo,
                                  ["--account", EMAIL + ":" + PASSWORD])
        self.desktop.configure(self.server.port)
        self.service = self.desktop._start(["sh", os.path.join(RELEASE_TOOLS, "serve.sh"),
                                            os.path.join(self.demo, "service"), self.port,
                                            os.path.join(self.demo, "release")],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not eventually(lambda: socket.socket().connect_ex(("127.0.0.1", int(self.port))) == 0, limit=10):
            raise RuntimeError("the release service did not start on port " + self.port)
        Driver.desktop, Driver.server, Driver.launcher = self.desktop, self.server, None
        Driver.shots = os.path.join(self.demo, "shots")
        Driver.runs, Driver.sign_in_seconds = 0, []
        os.makedirs(Driver.shots, exist_ok=True)
        self.driver = Driver()
        self.settings = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "tovik-settings", "settings.json")
        with open(self.settings) as f:
            self.settings_text = f.read()

    def close(self):
        if Driver.launcher:
            Driver.launcher.stop()
        self.server.stop()
        self.desktop.close()

    def new_log(self, images):
        self.logs += 1
        log = os.path.join(self.demo, "presents-%d.txt" % self.logs)
        self.desktop.env["TOVIK_PRESENT_LOG"] = log
        self.desktop.env["TOVIK_PRESENT_IMAGES"] = "1" if images else "0"
        return log

    def launch(self, images=False, args=(), shown=True):
        if Driver.launcher:
            Driver.launcher.stop()
        log = self.new_log(images)
        Driver.runs += 1
        started = time.monotonic()
        Driver.launcher = Launcher(self.desktop, Driver.runs, args=args, shown=shown)
        return Driver.launcher.process.pid, log, started

    def bare(self, images=False):
        log = self.new_log(images)
        started = time.monotonic()
        process = self.desktop._start([os.path.join(self.build, "bare_window")])
        if not eventually(lambda: presents(log), limit=30):
            raise RuntimeError("the bare window presented nothing")
        return process, log, started

    def measure(self, pid, log):
        """Processor share of a core (the program's, the X server's) and presents a second."""
        xvfb = self.desktop.xvfb.pid
        profile = None
        if os.environ.get("TOVIK_REST_BENCH_PERF"):
            # A profile of each state for perf report: TOVIK_REST_BENCH_PERF names the folder.
            self.profiles = getattr(self, "profiles", 0) + 1
            out = os.path.join(os.environ["TOVIK_REST_BENCH_PERF"], "state-%d.data" % self.profiles)
            profile = subprocess.Popen(["perf", "record", "-q", "-F", os.environ.get("TOVIK_REST_BENCH_PERF_HZ", "999"),
                                        "--call-graph", "dwarf,16384", "-p", str(pid), "-o", out],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cpu0, x0, n0, t0 = cpu_ns(pid), cpu_ns(xvfb), len(presents(log)), time.monotonic()
        time.sleep(self.seconds)
        cpu1, x1, n1, t1 = cpu_ns(pid), cpu_ns(xvfb), len(presents(log)), time.monotonic()
        if profile:
            profile.send_signal(signal.SIGINT)
            profile.wait(timeout=30)
        wall = t1 - t0
        return {"cpu": 100.0 * (cpu1 - cpu0) / 1e9 / wall, "xvfb": 100.0 * (x1 - x0) / 1e9 / wall,
                "fps": (n1 - n0) / wall}

    def run(self):
        results, starts = {}, {"bare": [], "ours": []}
        memory = {}

        # The starts, alternating; the sign-in form is the launcher's first screen here.
        for _ in range(self.starts):
            process, log, started = self.bare(images=True)
            time.sleep(START_WATCH)
            starts["bare"].append(start_times(log, started))
            process.terminate()
            process.wait(timeout=10)
            pid, log, started = self.launch(images=True)
            time.sleep(START_WATCH)
            starts["ours"].append(start_times(log, started))
            Driver.launcher.stop()
            Driver.launcher = None

        process, log, _ = self.bare()
        time.sleep(SETTLE)
        results["bare window"] = self.measure(process.pid, log)
        memory["bare"] = memory_kib(process.pid)
        process.terminate()
        process.wait(timeout=10)

        # The language picker of a first start: no language chosen yet.
        os.remove(self.settings)
        pid, log, _ = self.launch()
        time.sleep(SETTLE)
        results["first-start language picker"] = self.measure(pid, log)
        with open(self.settings, "w") as f:
            f.write(self.settings_text)

        # The sign-in form without a reachable login server.
        self.desktop.configure(closed_port())
        pid, log, _ = self.launch()
        time.sleep(SETTLE)
        results["sign-in form, no login server"] = self.measure(pid, log)
        self.desktop.configure(self.server.port)

        # The sign-in form with the login server, then the code form and the signed-in game panel.
        pid, log, _ = self.launch()
        time.sleep(SETTLE)
        results["sign-in form"] = self.measure(pid, log)
        memory["ours"] = memory_kib(pid)
        d = self.driver
        codes = self.server.count(r"code %s \d+" % EMAIL)
        d.fill_sign_in_form(EMAIL, PASSWORD)
        d.desktop.keys("Tab", "Tab", "Return")
        code = self.server.wait_for(r"code %s (\d{6})" % EMAIL, after=codes, limit=10)
        if not code:
            raise RuntimeError("the sign-in reached no login server:" + d.tail())
        d.dismiss_boxes("code-sent", expect=["Login"])
        time.sleep(SETTLE)
        results["code form"] = self.measure(pid, log)
        d.enter_code(code.group(1), "code-typed")
        d.submit_code(EMAIL, "signed-in")
        time.sleep(SETTLE)
        results["signed in, game panel"] = self.measure(pid, log)

        # Hidden in the notification area from the start.
        pid, log, _ = self.launch(args=["--tray"], shown=False)
        time.sleep(SETTLE)
        results["hidden in the tray"] = self.measure(pid, log)
        return results, starts, memory


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def ratio(a, b):
    return a / b if b else float("inf")


def report(results, starts, memory, seconds):
    bare = results["bare window"]
    print()
    print("at rest, %g s each (processor time as %% of one core; ratio against the bare window)" % seconds)
    print("%-32s %9s %9s %10s %11s" % ("state", "cpu %", "x bare", "frames/s", "X server %"))
    for name, r in results.items():
        print("%-32s %9.3f %9.1f %10.1f %11.3f" % (name, r["cpu"], ratio(r["cpu"], bare["cpu"]), r["fps"], r["xvfb"]))
    print()
    print("start, median of %d (seconds from the program's start)" % len(starts["ours"]))
    print("%-32s %9s %9s %9s" % ("", "launcher", "bare", "ratio"))
    for i, what in ((0, "to the first frame"), (1, "to the settled image")):
        ours = median(s[i] for s in starts["ours"])
        theirs = median(s[i] for s in starts["bare"])
        print("%-32s %9.3f %9.3f %9.2f" % (what, ours, theirs, ratio(ours, theirs)))
    print()
    print("memory at the sign-in form (the bare window at rest), MiB")
    print("%-32s %9s %9s %9s" % ("", "launcher", "bare", "ratio"))
    for key in ("Rss", "Pss"):
        ours, theirs = memory["ours"].get(key, 0) / 1024, memory["bare"].get(key, 0) / 1024
        print("%-32s %9.1f %9.1f %9.2f" % (key, ours, theirs, ratio(ours, theirs)))
    print()
    print("aims: at rest <= 1 % of a core in every state (<= 20 x the bare window); start <= 1.25 x; "
          "RSS and PSS <= 1.2 x")


def main():
    build = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    starts = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    bench = Bench(build, seconds, starts)
    try:
        results, start, memory = bench.run()
    finally:
        bench.close()
    report(results, start, memory, seconds)


if __name__ == "__main__":
    main()
