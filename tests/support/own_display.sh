#!/usr/bin/env bash
# Runs a command on an X server of its own, for tests that move the pointer: other tests on
# the shared display cannot get in the way, nor it in theirs.
set -euo pipefail
scratch=$(mktemp -d /tmp/inkforge-display.XXXXXX)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
server=$!
for _ in $(seq 200); do [ -s "$scratch/display" ] && break; sleep 0.05; done
if [ ! -s "$scratch/display" ]; then
  echo "the X server did not start" >&2
  kill "$server" 2>/dev/null || true
  exit 1
fi
export DISPLAY=":$(cat "$scratch/display")"
status=0
"$@" || status=$?
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
rm -rf "$scratch"
exit "$status"
