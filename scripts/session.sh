#!/usr/bin/env bash
# Runs a command inside a private desktop session: an X server (Xvfb), a session bus and an
# unlocked throwaway keyring, with HOME and the XDG folders in a temporary directory.
set -euo pipefail
if [ -z "${INKFORGE_IN_SESSION:-}" ]; then
  export INKFORGE_IN_SESSION=1
  exec dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$0" "$@"
fi

scratch=$(mktemp -d /tmp/inkforge-session.XXXXXX)
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" \
  XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$scratch/display")"

# A throwaway password unlocks a fresh login keyring for the Secret Service. In the foreground
# so that this session knows its pid and ends only its own daemon.
gnome-keyring-daemon --foreground --unlock --components=secrets < <(printf 'throwaway\n') \
  >/dev/null 2>&1 &
keyring_pid=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q true && break
  sleep 0.05
done

# Software rendering under Xvfb.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 LIBGL_ALWAYS_SOFTWARE=1

status=0
"$@" || status=$?
kill "$xvfb_pid" 2>/dev/null || true
kill "$keyring_pid" 2>/dev/null || true
rm -rf "$scratch" 2>/dev/null || true
exit "$status"
