#!/usr/bin/env bash
# Runs a real-window test program that is not Python; like run_tests.py it exits with 77
# (ctest's skip) only outside a desktop session (scripts/session.sh).
if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "needs a desktop session: run inside scripts/session.sh"
  exit 77
fi
exec "$@"
