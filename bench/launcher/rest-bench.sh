#!/bin/bash
# The release launcher at rest (processor time, frames a second, in each state a player rests in),
# at start (to the first frame and to the settled image) and its memory at the sign-in form, each
# against a bare SDL window in the same run, under an X server of its own:
#   bench/launcher/rest-bench.sh [SECONDS [STARTS]]      (defaults: 20 s per state, 3 starts)
# TOVIK_REST_BENCH_PERF=FOLDER also records a perf profile with call graphs of each state there
# (state-N.data, in the order of the report's rows), at TOVIK_REST_BENCH_PERF_HZ samples a second
# (999); read one with perf report -i FOLDER/state-N.data --symfs=FOLDER/symfs.
# Needs the release build's demo setup and the two programs of this folder (BUILD= names another
# build folder):
#   cmake --preset release && cmake --build --preset release --target tovik_launcher_demo \
#     tovik_launcher_demo_next login-server tovik_package_tool tovik_stand_in_client tray-host \
#     bare_window present_log
# Needs Xvfb, xdotool, xwininfo, ImageMagick's import, dbus-daemon, gnome-keyring-daemon and nginx,
# as the journeys do. The launcher's instance name and the loopback ports are machine-wide: the run
# takes a network namespace of its own when it may. The launcher also watches the machine's
# processes for the game client by name: a client that another run started on this machine (a game
# journey) hides it into the notification area, and the run ends with the journey's failure.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$src/build/release}
for f in tovik_launcher_demo login-server tray-host bare_window present_log.so; do
  [ -e "$build/$f" ] || { echo "no $build/$f: build it first (see the head of $0)" >&2; exit 1; }
done
run=(python3 "$src/bench/launcher/rest_bench.py" "$build" "$@")
if [ -z "${TOVIK_REST_BENCH_NS:-}" ] && unshare -n true 2>/dev/null; then
  exec unshare -n env TOVIK_REST_BENCH_NS=1 sh -c 'ip link set lo up && exec "$@"' sh "${run[@]}"
fi
exec "${run[@]}"
