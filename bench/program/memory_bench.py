#!/usr/bin/python3
"""Idle memory of the shipped program against a bare WebKitGTK window: the summed PSS of each
process and its WebKit processes 10 s after the start, the program with a vault of 1,000 notes
and its last opened 100 KB note. Both run normally (no automation), alternating, each in a
fresh home. Prints one line with the medians and their ratio (goal: at most 1.15).

  bash scripts/session.sh /usr/bin/python3 bench/program/memory_bench.py [build] [rounds]
"""

import statistics
import sys
import time

from program_bench import DriverSession, build_dir, programs, pss_kib, write_vault

GOAL = 1.15
IDLE_SECONDS = 10


def one_run(binary, with_vault):
    session = DriverSession()
    try:
        if with_vault:
            write_vault(session.home)
        process = session.spawn([binary], name="measured")
        time.sleep(IDLE_SECONDS)
        if process.poll() is not None:
            sys.exit(f"{binary} ended early with {process.returncode}")
        return pss_kib(process.pid) / 1024
    finally:
        session.close()


def main():
    program, bare = programs(build_dir(sys.argv))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sizes = {"program": [], "bare": []}
    for _ in range(rounds):
        sizes["bare"].append(one_run(bare, False))
        sizes["program"].append(one_run(program, True))
    ours, base = statistics.median(sizes["program"]), statistics.median(sizes["bare"])
    print(f"idle PSS after {IDLE_SECONDS} s: program {ours:.0f} MiB, bare window {base:.0f} MiB, "
          f"ratio {ours / base:.2f} (goal at most {GOAL}, {rounds} rounds)")


if __name__ == "__main__":
    main()
