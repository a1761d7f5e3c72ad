#!/usr/bin/env bash
# Runs a real-window test program that is not Python; like run_tests.py it fails outside a
# desktop session (scripts/session.sh), saying so.
if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "needs a desktop session: run inside scripts/session.sh"
  exit 1
fi
exec "$@"
