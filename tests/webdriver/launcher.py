#!/usr/bin/python3
"""Started by WebKitWebDriver in place of the program: runs it with the remaining arguments and
the driver's environment, and records its pid, its launch time, the inspector address it was given and its exit
status in RECORD_DIR, so that a test can end it by pid and see how it ended."""

import json
import os
import signal
import subprocess
import sys
import time


def main():
    record_dir, program, *arguments = sys.argv[1:]
    launched = time.time() * 1000
    child = subprocess.Popen([program, *arguments])
    with open(os.path.join(record_dir, "started.json.tmp"), "w", encoding="utf-8") as record:
        json.dump({"pid": child.pid, "launched_ms": launched,
                   "inspector": os.environ.get("WEBKIT_INSPECTOR_SERVER", "")}, record)
    os.replace(os.path.join(record_dir, "started.json.tmp"),
               os.path.join(record_dir, "started.json"))
    # The driver ends a session by ending this process: the program gets the same signal.
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda received, _: child.send_signal(received))
    status = child.wait()
    with open(os.path.join(record_dir, "status"), "w", encoding="utf-8") as record:
        record.write(str(status))
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
