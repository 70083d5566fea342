#!/usr/bin/env python3
"""The demo's launchers, found by their program file, for scripts/run:
  demo-launchers.py follow PROGRAM SWAP_SCRIPT
    returns once no launcher of PROGRAM and no swap script runs: a launcher that updates itself ends
    for the swap script (/bin/sh SWAP_SCRIPT), which copies the next version over PROGRAM and starts
    it, so the demo lasts until the last launcher has gone.
  demo-launchers.py end PROGRAM
    ends every launcher of PROGRAM (the ones a swap started are no children of scripts/run)."""
import os
import signal
import sys
import time


def processes(match):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if match(pid):
                found.append(int(pid))
        except OSError:  # ended meanwhile, or not ours
            pass
    return found


def runs_program(program):
    return lambda pid: os.readlink("/proc/%s/exe" % pid) == program


def runs_script(script):
    # The script's own process, and the copy it forks to start the launcher until that copy execs.
    command = b"/bin/sh\0" + os.fsencode(script) + b"\0"

    def match(pid):
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            return f.read() == command
    return match


def follow(program, script):
    launcher, swap = runs_program(program), runs_script(script)
    # A process seen between its fork and its exec may match neither test in one scan: the demo
    # ends only after a few scans in a row found nothing.
    quiet = 0
    while quiet < 3:
        quiet = 0 if processes(lambda pid: launcher(pid) or swap(pid)) else quiet + 1
        time.sleep(0.5)


def end(program):
    for pid in processes(runs_program(program)):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        if sys.argv[1:2] == ["follow"] and len(sys.argv) == 4:
            follow(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
        elif sys.argv[1:2] == ["end"] and len(sys.argv) == 3:
            end(os.path.abspath(sys.argv[2]))
        else:
            sys.exit(__doc__)
    except KeyboardInterrupt:
        sys.exit(130)
