#!/usr/bin/python3
"""Idle memory of the shipped program against a bare WebKitGTK window: the summed PSS of each
process and its WebKit processes once it has been idle 10 s after its content was first
painted, the program with a vault of 1,000 notes and its last opened 100 KB note, the bare
window with its small page. Both are started by WebKitWebDriver (which tells when the content
is painted and adds the same to each), alternating, each alone in a fresh home. Prints one line
with the medians and their ratio (goal: at most 1.15). The PSS of shared libraries also depends
on what else runs on the machine (other WebKit programs share their pages), so the line adds
the anonymous PSS and, run as root, the resident pages of each set counted once. BENCH_VERBOSE=1
lists each process by kind of mapping. As a yardstick of what showing that window costs the
engine without any script, the line also gives the bare window loading the program's own window
saved as a page without script (saved once per run, see program_bench.save_first_screen).

  bash scripts/session.sh /usr/bin/python3 bench/program/memory_bench.py [build] [rounds]
"""

import array
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

from program_bench import (MARKER, DriverSession, build_dir, painted_at, process_tree, programs,
                           save_first_screen, write_vault)

GOAL = 1.15
IDLE_SECONDS = 10
MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ ")
PAGE = os.sysconf("SC_PAGE_SIZE")
FRAME_MASK = (1 << 55) - 1


def rollup(pid):
    """The process's smaps_rollup fields, in KiB."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as text:
            for line in text:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                    fields[parts[0][:-1]] = int(parts[1])
    except OSError:
        pass
    return fields


def mapping_kind(name):
    if name == "[heap]":
        return "malloc heap"
    if name == "":
        return "anonymous"
    if name.startswith("[stack"):
        return "stacks"
    if "memfd:" in name or name.startswith("/dev/shm") or "SYSV" in name or "/dev/dri" in name:
        return "shared buffers"
    if re.search(r"\.(ttf|otf|ttc|pcf)\b", name):
        return "fonts"
    if ".so" in name:
        return "libraries"
    return "other files"


def pss_by_kind(pid):
    kinds, kind = {}, None
    try:
        with open(f"/proc/{pid}/smaps", encoding="utf-8") as text:
            for line in text:
                if MAPPING.match(line):
                    parts = line.split(None, 5)
                    kind = mapping_kind(parts[5].strip() if len(parts) > 5 else "")
                elif line.startswith("Pss:"):
                    kinds[kind] = kinds.get(kind, 0) + int(line.split()[1])
    except OSError:
        pass
    return kinds


def resident_once_kib(pids):
    """The pages the processes hold in memory, each counted once however many processes map
    it, inside the set or outside: unlike PSS, not lowered by other programs that share the
    libraries. None without the right to read page frame numbers (root)."""
    frames = set()
    for pid in pids:
        ranges, start, end = [], 0, 0
        try:
            with open(f"/proc/{pid}/smaps", encoding="utf-8") as text:
                for line in text:
                    if MAPPING.match(line):
                        start, end = (int(bound, 16) for bound in line.split()[0].split("-"))
                    elif line.startswith("Rss:") and int(line.split()[1]) > 0:
                        ranges.append((start, end))
            with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                for first, last in ranges:
                    pagemap.seek(first // PAGE * 8)
                    entries = array.array("Q")
                    entries.frombytes(pagemap.read((last - first) // PAGE * 8))
                    frames.update(entry & FRAME_MASK for entry in entries if entry >> 63)
        except OSError:
            pass
    frames.discard(0)
    return len(frames) * PAGE // 1024 if frames else None


def process_name(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as text:
            return os.path.basename(text.read().split(b"\0")[0].decode("utf-8", "replace"))
    except OSError:
        return "?"


def measure(pid, verbose):
    """(PSS, anonymous PSS, resident pages counted once) of the tree in MiB; with `verbose`,
    prints each process by kind of mapping."""
    total = anonymous = 0
    tree = process_tree(pid)
    for current in tree:
        fields = rollup(current)
        total += fields.get("Pss", 0)
        anonymous += fields.get("Pss_Anon", 0)
        if verbose:
            kinds = sorted(pss_by_kind(current).items(), key=lambda item: -item[1])
            print(f"    {process_name(current)}: {fields.get('Pss', 0) / 1024:.0f} MiB ("
                  + ", ".join(f"{kind} {size / 1024:.1f}" for kind, size in kinds if size >= 512)
                  + ")", flush=True)
    once = resident_once_kib(tree)
    return total / 1024, anonymous / 1024, once / 1024 if once is not None else None


def one_run(binary, marker, verbose, *arguments):
    session = DriverSession()
    try:
        if marker:
            write_vault(session.home)
        started = session.start_program(*arguments, binary=binary)
        if started.driver is None:
            sys.exit(f"no session: {started.error}\n{started.output()}")
        painted_at(started.driver, marker, deadline=120)
        time.sleep(IDLE_SECONDS)
        if not started.alive():
            sys.exit(f"{binary} ended early\n{started.output()}")
        if verbose:
            print(f"  {os.path.basename(binary)}:", flush=True)
        return measure(started.pid, verbose)
    finally:
        session.close()


def main():
    build = build_dir(sys.argv)
    program, bare = programs(build)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    verbose = os.environ.get("BENCH_VERBOSE") == "1"
    sizes = {"program": [], "bare": [], "static": []}
    scratch = tempfile.mkdtemp(prefix="memory-bench-")
    try:
        first_screen = os.path.join(scratch, "first-screen.html")
        save_first_screen(program, build, first_screen)
        for _ in range(rounds):
            sizes["bare"].append(one_run(bare, None, verbose))
            sizes["program"].append(one_run(program, MARKER, verbose))
            sizes["static"].append(one_run(bare, None, verbose, first_screen))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    def median(name, column):
        values = [size[column] for size in sizes[name]]
        return None if None in values else statistics.median(values)

    ours, base = median("program", 0), median("bare", 0)
    line = (f"idle PSS {IDLE_SECONDS} s after the first paint: program {ours:.0f} MiB, bare window "
            f"{base:.0f} MiB, ratio {ours / base:.2f} (goal at most {GOAL}, {rounds} rounds); "
            f"anonymous {median('program', 1):.0f} against {median('bare', 1):.0f} MiB")
    ours_once, base_once = median("program", 2), median("bare", 2)
    if ours_once is not None:
        line += (f"; each resident page once {ours_once:.0f} against {base_once:.0f} MiB, "
                 f"ratio {ours_once / base_once:.2f}")
    static = median("static", 0)
    line += (f"; the program's window as a page without script, in the bare window, "
             f"{static:.0f} MiB, ratio {static / base:.2f}")
    print(line)


if __name__ == "__main__":
    main()
