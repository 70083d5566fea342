#!/usr/bin/env bash
# Runs a test program inside a D-Bus session of its own with an unlocked keyring daemon of its own,
# in a temporary home, so that it never sees or touches the keyring of whoever runs the tests. Works
# with no display and no existing bus, as root too.
set -euo pipefail

if [ "${1:-}" != "--inside-bus" ]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$work/run"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$HOME" "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
    # Not exec: the trap above must still remove the temporary home afterwards.
    dbus-run-session -- "$0" --inside-bus "$@"
    exit $?
fi
shift

# The daemon creates the login keyring with this password when there is none, and unlocks it.
eval "$(printf '%s' 'tovik-test-keyring' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        break
    fi
    sleep 0.1
done

# The daemon leaves together with the bus when dbus-run-session ends.
"$@"
