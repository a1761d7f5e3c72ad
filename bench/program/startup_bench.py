#!/usr/bin/python3
"""Start-up of the shipped program against a bare WebKitGTK window, in the same run,
alternating, each round in a fresh home: from the launch to the last opened note (a 100 KB
note in a vault of 1,000 notes) painted, against the bare window's small page painted. Both are
started by WebKitWebDriver, which adds the same cost to each. Prints one line with the medians
and their ratio (goal: at most 1.2), for the note first shown (drawn before the editor exists)
and for the note shown in the editor, ready for typing.

The line also gives two yardsticks of what no page of the program can go below: the bare
window loading the program's own window saved as a page without script (the same elements,
style sheets and fonts, as painted once the note is in the editor; saved once per run), the
same page without its style sheets, and when each program's navigation began (what the
process does before its page loads).

  bash scripts/session.sh /usr/bin/python3 bench/program/startup_bench.py [build] [rounds]
"""

import os
import re
import shutil
import statistics
import sys
import tempfile

from program_bench import (MARKER, DriverSession, build_dir, painted_at, programs,
                           save_first_screen, write_vault)

GOAL = 1.2


def one_start(binary, marker, *arguments):
    """(shown, editable, navigation began), in ms from the launch."""
    session = DriverSession()
    try:
        if marker:
            write_vault(session.home)
        program = session.start_program(*arguments, binary=binary)
        if program.driver is None:
            sys.exit(f"no session: {program.error}\n{program.output()}")
        painted = painted_at(program.driver, marker, deadline=120)
        navigation = program.driver.execute_script("return performance.timeOrigin")
        launched = program.started()["launched_ms"]
        return painted["shown"] - launched, painted["editable"] - launched, navigation - launched
    finally:
        session.close()


def main():
    build = build_dir(sys.argv)
    program, bare = programs(build)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    scratch = tempfile.mkdtemp(prefix="startup-bench-")
    try:
        first_screen = os.path.join(scratch, "first-screen.html")
        save_first_screen(program, build, first_screen)  # also warms the file cache
        # The same page without its style sheets: what of the window's cost is its styles.
        unstyled = os.path.join(scratch, "first-screen-unstyled.html")
        with open(first_screen, encoding="utf-8") as page, open(unstyled, "w", encoding="utf-8") as out:
            out.write(re.sub(r"<style[^>]*>.*?</style>", "", page.read(), flags=re.S))
        one_start(bare, None)
        runs = {"bare": [], "program": [], "static": [], "unstyled": []}
        for _ in range(rounds):
            runs["bare"].append(one_start(bare, None))
            runs["program"].append(one_start(program, MARKER))
            runs["static"].append(one_start(bare, None, first_screen))
            runs["unstyled"].append(one_start(bare, None, unstyled))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    def median(name, column):
        return statistics.median(run[column] for run in runs[name])

    base = median("bare", 0)
    first, ready, static = median("program", 0), median("program", 1), median("static", 0)
    print(f"start-up to the painted note: program {first:.0f} ms, bare window {base:.0f} ms, "
          f"ratio {first / base:.2f} (goal at most {GOAL}); in the editor {ready:.0f} ms, "
          f"ratio {ready / base:.2f}; the program's window as a page without script, in the "
          f"bare window, {static:.0f} ms, ratio {static / base:.2f} (without its style sheets "
          f"{median('unstyled', 0):.0f} ms); navigation began at "
          f"{median('program', 2):.0f} ms in the program, {median('bare', 2):.0f} ms in the "
          f"bare window ({rounds} rounds)")


if __name__ == "__main__":
    main()
