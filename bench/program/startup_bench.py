#!/usr/bin/python3
"""Start-up of the shipped program against a bare WebKitGTK window, in the same run,
alternating, each round in a fresh home: from the launch to the last opened note (a 100 KB
note in a vault of 1,000 notes) painted, against the bare window's small page painted. Both are
started by WebKitWebDriver, which adds the same cost to each. Prints one line with the medians
and their ratio (goal: at most 1.2), for the note first shown (drawn before the editor exists)
and for the note shown in the editor, ready for typing.

  bash scripts/session.sh /usr/bin/python3 bench/program/startup_bench.py [build] [rounds]
"""

import statistics
import sys

from program_bench import MARKER, DriverSession, build_dir, painted_at, programs, write_vault

GOAL = 1.2


def one_start(binary, marker):
    session = DriverSession()
    try:
        if marker:
            write_vault(session.home)
        program = session.start_program(binary=binary)
        if program.driver is None:
            sys.exit(f"no session: {program.error}\n{program.output()}")
        painted = painted_at(program.driver, marker, deadline=120)
        launched = program.started()["launched_ms"]
        return painted["shown"] - launched, painted["editable"] - launched
    finally:
        session.close()


def main():
    program, bare = programs(build_dir(sys.argv))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    shown, editable, bare_times = [], [], []
    one_start(bare, None)  # warms the file cache for both
    for _ in range(rounds):
        bare_times.append(one_start(bare, None)[0])
        first, ready = one_start(program, MARKER)
        shown.append(first)
        editable.append(ready)
    base = statistics.median(bare_times)
    first, ready = statistics.median(shown), statistics.median(editable)
    print(f"start-up to the painted note: program {first:.0f} ms, bare window {base:.0f} ms, "
          f"ratio {first / base:.2f} (goal at most {GOAL}); in the editor {ready:.0f} ms, "
          f"ratio {ready / base:.2f} ({rounds} rounds)")

if __name__ == "__main__":
    main()
