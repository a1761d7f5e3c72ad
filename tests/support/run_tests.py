#!/usr/bin/env python3
"""Runs the named real-window tests. Outside a desktop session (scripts/session.sh) it fails,
saying so, rather than count as skipped. A test never skips itself: a missing program or tool
is a failure."""

import os
import sys
import unittest

if __name__ == "__main__":
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("needs a desktop session: run inside scripts/session.sh")
        sys.exit(1)
    # The harness beside this file; the tests in the folder they are run from.
    sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)), os.getcwd()]
    suite = unittest.defaultTestLoader.loadTestsFromNames(sys.argv[1:])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if result.skipped:
        print("a test skipped itself; only the runner decides that a test cannot run")
    sys.exit(0 if result.wasSuccessful() and not result.skipped and result.testsRun else 1)
