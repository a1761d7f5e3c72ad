#!/usr/bin/python3
"""What a person sees of the program beside the Markdown editors Debian ships, read from the
screen of a private X display (run inside scripts/session.sh; bench/desktop/run.sh does it all):

- start-up: from the launch with a 100 KB note to the note painted and settled (the last frame
  that changed before the screen stayed still for QUIET_MS, or the caret first shown after it:
  a drawing of the window shows no caret), median of the rounds; and to the first frame that
  held the note's text (INK_SHARE of the ink of the note settled);
- open of a 1 MiB note: the same with the 1 MiB note;
- key to pixel: a key sent through XTest into a line, to the first frame that shows it; KEYS
  keys in each note at each of two places, every one counted, p50 and p95: a line in the
  middle of the window's first screen of the note, as it opened (beside the note's title and
  whatever a window shows at its top), then a line in the middle of the note;
- idle memory: PSS and anonymous PSS of the whole process tree (smaps_rollup) 10 s after the
  100 KB note was painted.

Beside the peers, the bare WebKitGTK window shows its small page (the yardstick of start-up
and memory) and, as a second row, the note's lines as an editable page without script: what
the engine alone costs to show the note and answer a key in it; a third row has only as many
of the note's lines as the editor keeps in the page of a long note: the engine's own floor for
a key typed into this text, which no page in it can go below.

Every program starts in a fresh home of its own, alone on the display, with the same
environment; the root window is grabbed with XShm about every 5 ms by screen_probe (built by
run.sh). Prints each figure, the program's ratio to the best peer, the goals, and the load
average before and after.

  bash scripts/session.sh /usr/bin/python3 bench/desktop/desktop_bench.py PROBE [build] [rounds]

With BENCH_BEFORE=other-build, the program of that build too, in turn with the others in each
round (every other round in the opposite order), and the ratios of this build's figures to it.
"""

import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
APP_ID = "com.velmora.inkforge"
SIZES = {"100 KB": 100 * 1024, "1 MiB": 1024 * 1024}
KEYS = int(os.environ.get("BENCH_KEYS", "60"))
QUIET_MS = 1500
# The first start of each program on each note waits this long for a still screen: what it
# shows then is the note painted, and its ink (edges along the rows of pixels: lines of text)
# is the measure later starts must reach before a still screen counts (a window drawn still
# while its note is being read has far less).
REFERENCE_QUIET_MS = 10000
INK_SHARE = 0.7
DEADLINE_MS = 90_000
IDLE_SECONDS = 10
# A word found once, in the line in the middle of each note: the peers' find bars put the
# caret there.
MIDDLE_WORD = "zqmiddle"
TYPED = "etaoinshrdlucmfwypvbgk"
# About as many blocks as the editor keeps in the page of a long note (the rest stand in).
KEPT_LINES = 140
SHOTS = os.environ.get("BENCH_SHOTS", "")
# With BENCH_VERBOSE=1, each start's figure; with PROBE_TRACE=1 as well, every change on the
# screen while it settles, on the clock of the launch line printed before it.
VERBOSE = os.environ.get("BENCH_VERBOSE") == "1"


def note_text(size):
    """A note of about `size` bytes: headings, paragraphs with inline marks that wrap, task and
    plain lists, in Chinese and English; the middle paragraph holds MIDDLE_WORD."""
    lines, paragraph, total = ["# 桌面基准的笔记", ""], 0, 0
    while total < size:
        paragraph += 1
        block = [f"## 第 {paragraph} 节", "",
                 f"段落 {paragraph}：一段中文与 **粗体**、*斜体*、`代码` 和 English words "
                 "that make the line long enough to wrap in the editor's column. " * 2, "",
                 f"- [ ] 任务 {paragraph}", f"- 列表项 {paragraph}", ""]
        lines += block
        total += sum(len(line.encode()) + 1 for line in block)
    middle = next(index for index in range(len(lines) // 2, len(lines))
                  if lines[index].startswith("段落"))
    lines[middle] = lines[middle].replace(" English words ", f" English {MIDDLE_WORD} words ", 1)
    return "\n".join(lines) + "\n"


class Probe:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().split()
        if not answer:
            sys.exit(f"screen_probe ended at: {command}")
        return answer

    def settle(self, quiet=QUIET_MS, deadline=DEADLINE_MS, min_ink=0):
        state, last, ink, inked, caret = self.ask(f"settle {quiet} {deadline} {int(min_ink)}")
        # The caret, shown after the last change, is the window settled too: it shows once
        # the window takes keys, and a drawing of the window holds no caret.
        last = max(float(last), float(caret))
        return state == "settled", last / 1000, int(ink), float(inked) / 1000

    def shot(self, name):
        if not SHOTS:
            return
        os.makedirs(SHOTS, exist_ok=True)
        ppm = os.path.join(SHOTS, name + ".ppm")
        self.ask(f"shot {ppm}")
        with open(ppm, "rb") as source:
            header = source.readline(), source.readline(), source.readline()
            width, height = map(int, header[1].split())
            pixels = source.read()
        os.unlink(ppm)
        rows = b"".join(b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
        with open(os.path.join(SHOTS, name + ".png"), "wb") as png:
            png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=5)


# Each program: how it is started on a note in a fresh home, and how the caret is put in the
# middle of a line in the middle of the note.
def find_middle(probe):
    # A click first: with no window manager, a toolkit may take keys but not shortcuts from a
    # window it does not know is active.
    probe.ask("click 700 500")
    time.sleep(0.5)
    probe.ask("tap f ctrl")
    time.sleep(0.5)
    probe.ask(f"text {MIDDLE_WORD}")
    time.sleep(0.5)
    probe.ask("tap Return")
    time.sleep(0.5)
    probe.ask("tap Escape")
    time.sleep(0.5)
    probe.ask("tap Right")


def this_program(build, home, note):
    vault = os.path.dirname(note)
    config_dir = os.path.join(home, ".config", APP_ID)
    os.makedirs(config_dir, exist_ok=True)
    with open(os.path.join(config_dir, "config.json"), "w", encoding="utf-8") as config:
        json.dump({"vault_path": vault, "last_opened_file": note, "recent_files": [note]},
                  config, ensure_ascii=False)
    return [os.path.join(build, "src", "gtk_shell", "scrivlet")]


def this_program_middle(probe):
    # The page has no find bar: the scroller's thumb, dragged from the top of its track to the
    # middle, brings the middle of the note into view, and a click in the middle of the column
    # puts the caret in a line there.
    probe.ask("move 1190 300")
    time.sleep(0.5)
    probe.ask("drag 1190 60 1190 420")
    time.sleep(1.0)
    probe.ask("click 700 430")
    into_the_line(probe)


def first_screen(x, y):
    # The note as it opened: a click in the middle of the window's first screen, then into
    # the line from its start.
    def put(probe):
        probe.ask(f"click {x} {y}")
        into_the_line(probe)
    return put


def into_the_line(probe):
    # The click may land past the end of a short line: from its start, a few characters in.
    time.sleep(0.3)
    probe.ask("tap Home")
    for _ in range(5):
        probe.ask("tap Right")


def bare_editable(build, home, note, lines=None):
    # The note's lines as paragraphs of one editable element, no script: what the engine itself
    # costs to show the note and answer a key in it. With `lines`, only that many of them, from
    # the note's middle (MIDDLE_WORD among them): about as many blocks as the editor keeps in
    # the page of a long note, so the engine's own floor for a key in this text.
    import html
    with open(note, encoding="utf-8") as source:
        text = source.read().splitlines()
    if lines is not None:
        middle = next((index for index, line in enumerate(text) if MIDDLE_WORD in line), 0)
        text = text[max(0, middle - lines // 2):][:lines]
    body = "".join(f"<p>{html.escape(line) or '<br>'}</p>" for line in text)
    page = os.path.join(home, "note.html")
    with open(page, "w", encoding="utf-8") as out:
        out.write('<!doctype html><html><head><meta charset="utf-8"><style>body{margin:0 auto;'
                  'max-width:44em;font:16px/1.6 sans-serif}p{margin:0 0 .4em}</style></head>'
                  f'<body><div contenteditable="true">{body}</div></body></html>')
    return [os.path.join(build, "bench", "program", "bare_window"), page]


def bare_editable_middle(probe):
    probe.ask("move 1194 300")
    time.sleep(0.5)
    probe.ask("drag 1194 4 1194 400")
    time.sleep(1.0)
    probe.ask("click 600 400")
    into_the_line(probe)


def zim(build, home, note):
    notebook = os.path.join(home, "Notebook")
    os.makedirs(notebook, exist_ok=True)
    # A page file of its own format: its header, then the note's text as it is.
    with open(note, encoding="utf-8") as source, \
            open(os.path.join(notebook, "Note.txt"), "w", encoding="utf-8") as page:
        page.write("Content-Type: text/x-zim-wiki\nWiki-Format: zim 0.6\n\n" + source.read())
    return ["zim", notebook, "Note"]


PROGRAMS = [
    # (name, command for a note, putting the caret in the middle, peer, web engine, putting the
    # caret in a line of the first screen)
    ("this program", this_program, this_program_middle, False, True, first_screen(700, 430)),
    ("bare window", lambda build, home, note: [os.path.join(build, "bench", "program", "bare_window")],
     None, False, True, None),
    ("bare window, the note as an editable page", bare_editable, bare_editable_middle, False, True,
     first_screen(600, 400)),
    (f"bare window, {KEPT_LINES} lines of the note as an editable page",
     lambda build, home, note: bare_editable(build, home, note, KEPT_LINES), bare_editable_middle, False, True,
     first_screen(600, 400)),
    ("retext", lambda build, home, note: ["retext", note], find_middle, True, False, first_screen(700, 430)),
    ("gnome-text-editor", lambda build, home, note: ["gnome-text-editor", "--standalone", note],
     find_middle, True, False, first_screen(700, 430)),
    ("zim", zim, find_middle, True, False, first_screen(700, 430)),
    ("apostrophe (WebKitGTK)", lambda build, home, note: ["apostrophe", note], find_middle, True, True,
     first_screen(700, 430)),
    ("ghostwriter (Qt WebEngine)", lambda build, home, note: ["ghostwriter", note], find_middle, True, True,
     first_screen(700, 430)),
]


# BENCH_BEFORE=build: the program of another build as well, as "this program, before", started
# in turn with the others in every round: a change measured in one run against the build
# before it.
# More builds, comma-separated: "this program, before 2" and on, the same way.
BEFORE = [path for path in os.environ.get("BENCH_BEFORE", "").split(",") if path]
for number, path in enumerate(BEFORE):
    PROGRAMS.insert(1 + number, ("this program, before" + (f" {number + 1}" if number else ""),
                                 lambda build, home, note, path=os.path.abspath(path):
                                 this_program(path, home, note),
                                 this_program_middle, False, True, first_screen(700, 430)))


def process_tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        pending.extend(children.get(current, []))
    return found


def tree_pss(pid):
    """(PSS, anonymous PSS) of the process and all its descendants, in MiB."""
    total = anonymous = 0
    for current in process_tree(pid):
        try:
            with open(f"/proc/{current}/smaps_rollup", encoding="utf-8") as text:
                for line in text:
                    parts = line.split()
                    if parts[0] == "Pss:":
                        total += int(parts[1])
                    elif parts[0] == "Pss_Anon:":
                        anonymous += int(parts[1])
        except (OSError, IndexError):
            pass
    return total / 1024, anonymous / 1024


class Launch:
    def __init__(self, argv, home):
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                   QTWEBENGINE_DISABLE_SANDBOX="1", NO_AT_BRIDGE="1")
        for folder in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[folder], exist_ok=True)
        # The same still caret for every toolkit that reads these.
        for gtk in ("gtk-3.0", "gtk-4.0"):
            os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], gtk), exist_ok=True)
            with open(os.path.join(env["XDG_CONFIG_HOME"], gtk, "settings.ini"), "w") as ini:
                ini.write("[Settings]\ngtk-cursor-blink=false\n")
        self.log = open(os.path.join(home, "output.log"), "w")
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, env=env, cwd=home, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        tree = process_tree(self.process.pid) if self.alive() else []
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(timeout=5)
                break
            except subprocess.TimeoutExpired:
                continue
        for pid in tree[1:]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.log.close()


def slug(name):
    return "".join(c if c.isalnum() else "-" for c in name.split(" (")[0]).strip("-")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def type_keys(probe):
    """The latencies of KEYS keys typed where the caret is (None once three showed nothing),
    and how many showed nothing."""
    latencies, missed = [], 0
    for index in range(KEYS):
        answer = probe.ask(f"key {TYPED[index % len(TYPED)]}")
        if answer[0] == "latency":
            latencies.append(float(answer[1]))
        else:
            missed += 1
            if missed >= 3:
                return None, missed
    return latencies, missed


def run_once(probe, build, scratch, program, size_name, note, full, tag, min_ink=0,
             quiet=QUIET_MS):
    name, command, middle = program[0], program[1], program[2]
    home = tempfile.mkdtemp(prefix="home-", dir=scratch)
    launch = Launch(command(build, home, note), home)
    if VERBOSE:
        # The probe's trace (PROBE_TRACE=1) gives each change on this clock.
        print(f"  launch {tag} at {launch.started * 1000:.1f}", file=sys.stderr, flush=True)
    result = {}
    try:
        probe.ask("move 600 400")
        settled, painted, ink, inked = probe.settle(quiet=quiet, min_ink=min_ink)
        if not launch.alive():
            print(f"  {name} ended early:\n" + open(os.path.join(home, "output.log")).read()[-2000:])
            return None
        result["start"] = (painted - launch.started) * 1000
        if inked > 0:
            result["shown"] = (inked - launch.started) * 1000
        result["settled"] = settled
        result["ink"] = ink
        probe.shot(f"{tag}-painted")
        if not full:
            return result
        if size_name == "100 KB":
            time.sleep(max(0.0, painted + IDLE_SECONDS - time.monotonic()))
            result["pss"] = tree_pss(launch.process.pid)
        if middle is not None:
            for place, put in (("first", program[5]), ("middle", middle)):
                put(probe)
                probe.settle(quiet=500, deadline=20_000)
                probe.shot(f"{tag}-{place}")
                if VERBOSE:
                    print(f"  keys {tag} {place}", file=sys.stderr, flush=True)
                result[f"keys {place}"], result[f"missed {place}"] = type_keys(probe)
                probe.shot(f"{tag}-{place}-typed")
        return result
    finally:
        launch.stop()


def main():
    probe_path = sys.argv[1]
    build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build"))
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    only = os.environ.get("BENCH_ONLY")
    programs = [p for p in PROGRAMS if not only or any(part in p[0] for part in only.split(","))]
    available = []
    for program in programs:
        argv = program[1](build, tempfile.mkdtemp(), "/dev/null")[0]
        if shutil.which(argv) or os.access(argv, os.X_OK):
            available.append(program)
        else:
            print(f"{program[0]}: not installed ({argv}), left out")
    scratch = tempfile.mkdtemp(prefix="desktop-bench-")
    notes = {}
    for size_name, size in SIZES.items():
        folder = os.path.join(scratch, "vault-" + size_name.replace(" ", ""))
        os.makedirs(folder)
        notes[size_name] = os.path.join(folder, f"note-{size_name.replace(' ', '')}.md")
        with open(notes[size_name], "w", encoding="utf-8") as out:
            out.write(note_text(size))
    probe = Probe(probe_path)
    load_before = os.getloadavg()
    results = {p[0]: {s: [] for s in SIZES} for p in available}
    try:
        # A first start of each on each note warms the file cache and gives the ink of the
        # note painted; not counted.
        reference = {}
        for program in available:
            for size_name in SIZES:
                if program[2] is None and size_name != "100 KB":
                    continue
                tag = f"{slug(program[0])}-{size_name.replace(' ', '')}-reference"
                warm = run_once(probe, build, scratch, program, size_name, notes[size_name], False,
                                tag, quiet=REFERENCE_QUIET_MS)
                reference[program[0], size_name] = warm["ink"] if warm else 0
                if VERBOSE and warm:
                    print(f"  {tag}: {warm['start']:.0f} ms, ink {warm['ink']}", flush=True)
        for round_index in range(rounds):
            # Every other round in the opposite order, so that no program always starts right
            # after the same one: two copies of one build, one started after the other in
            # each round, were 90 ms apart at the median.
            for program in available if round_index % 2 == 0 else available[::-1]:
                for size_name in SIZES:
                    if program[2] is None and size_name != "100 KB":
                        continue  # the bare window shows its own small page, not the notes
                    tag = f"{slug(program[0])}-{size_name.replace(' ', '')}-{round_index}"
                    outcome = run_once(probe, build, scratch, program, size_name, notes[size_name],
                                       round_index == 0, tag,
                                       min_ink=INK_SHARE * reference[program[0], size_name])
                    if VERBOSE and outcome:
                        print(f"  {tag}: {outcome['start']:.0f} ms, ink {outcome['ink']}", flush=True)
                    if outcome is not None:
                        results[program[0]][size_name].append(outcome)
                        if not outcome["settled"]:
                            print(f"  {program[0]}, {size_name}: never settled", flush=True)
    finally:
        probe.close()
        shutil.rmtree(scratch, ignore_errors=True)
    load_after = os.getloadavg()
    report(available, results, rounds, load_before, load_after)


# Where keys are typed: a line of the first screen, a line in the middle of the note.
PLACES = {"first": "first screen", "middle": "middle"}


def figures(runs):
    out = {}
    for size_name, list_of in runs.items():
        starts = [run["start"] for run in list_of]
        if starts:
            out[f"start {size_name}"] = statistics.median(starts)
        shown = [run["shown"] for run in list_of if "shown" in run]
        if shown:
            out[f"shown {size_name}"] = statistics.median(shown)
        for run in list_of:
            for place in PLACES:
                if f"keys {place}" in run:
                    keys = run[f"keys {place}"]
                    out[f"p50 {place} {size_name}"] = percentile(keys, 0.5) if keys else None
                    out[f"p95 {place} {size_name}"] = percentile(keys, 0.95) if keys else None
            if "pss" in run:
                out["pss"], out["anon"] = run["pss"]
    return out


def report(available, results, rounds, load_before, load_after):
    table = {p[0]: figures(results[p[0]]) for p in available}
    peers = [p[0] for p in available if p[3]]
    columns = [("shown 100 KB", "first text, 100 KB", "ms"), ("start 100 KB", "start-up, 100 KB", "ms"),
               ("shown 1 MiB", "first text, 1 MiB", "ms"), ("start 1 MiB", "open 1 MiB", "ms")]
    for size_name in SIZES:
        for place, title in PLACES.items():
            columns += [(f"p50 {place} {size_name}", f"key p50, {size_name}, {title}", "ms"),
                        (f"p95 {place} {size_name}", f"key p95, {size_name}, {title}", "ms")]
    columns += [("pss", "idle PSS", "MiB"), ("anon", "anonymous PSS", "MiB")]
    best = {}
    for key, _, _ in columns:
        values = [(table[p].get(key), p) for p in peers if table[p].get(key) is not None]
        best[key] = min(values) if values else (None, None)

    def cell(value):
        return "no answer" if value is None else f"{value:,.1f}" if value < 100 else f"{value:,.0f}"

    def entry(program, key):
        # "-": not measured for this program (the bare window types nothing, opens no note)
        return cell(table[program][key]) if key in table[program] else "-"
    print(f"\nload average before: {load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f} "
          f"({os.cpu_count()} CPUs)")
    print(f"start-up and open: median of {rounds} rounds; keys: {KEYS} a note, every one counted")
    print("| program | " + " | ".join(f"{title} ({unit})" for _, title, unit in columns) + " |")
    print("| --- " * (len(columns) + 1) + "|")
    for program in table:
        print(f"| {program} | " + " | ".join(entry(program, key) for key, _, _ in columns) + " |")
    print("| best peer | " + " | ".join(
        f"{cell(best[key][0])} ({best[key][1]})" if best[key][0] is not None else "-" for key, _, _ in columns) + " |")
    ours = table.get("this program", {})
    print("| this program / best peer | " + " | ".join(
        f"{ours[key] / best[key][0]:.2f}" if ours.get(key) is not None and best[key][0] else "-"
        for key, _, _ in columns) + " |")
    before = table.get("this program, before")
    if before:
        print("| this program / before | " + " | ".join(
            f"{ours[key] / before[key]:.2f}" if ours.get(key) is not None and before.get(key) else "-"
            for key, _, _ in columns) + " |")
    bare = table.get("bare window", {})

    def ratio(a, b):
        return a / b if a is not None and b else None

    def goal(text, value, limit):
        state = "n/a" if value is None else "met" if value <= limit else "not met"
        shown = "-" if value is None else f"{value:.2f}"
        print(f"  {text}: {shown} (at most {limit}) {state}")
    print("goals:")
    floor = table.get(f"bare window, {KEPT_LINES} lines of the note as an editable page", {})
    for size_name in SIZES:
        for place, title in PLACES.items():
            key = f"p95 {place} {size_name}"
            goal(f"key p95, {size_name}, {title} / best peer", ratio(ours.get(key), best[key][0]), 1.25)
            own = ratio(ours.get(key), floor.get(key))
            engine = ratio(floor.get(key), best[key][0])
            if own is not None and engine is not None:
                print(f"    (/ the engine's own, {KEPT_LINES} lines without script: {own:.2f}; "
                      f"the engine's own / best peer: {engine:.2f})")
        first, middle = ours.get(f"p50 first {size_name}"), ours.get(f"p50 middle {size_name}")
        if first is not None and middle:
            print(f"  (key p50, {size_name}, first screen / middle: {first / middle:.2f})")
    goal("open 1 MiB / best peer", ratio(ours.get("start 1 MiB"), best["start 1 MiB"][0]), 1.0)
    goal("start-up / bare window", ratio(ours.get("start 100 KB"), bare.get("start 100 KB")), 1.2)
    goal("first text, 100 KB / bare window", ratio(ours.get("shown 100 KB"), bare.get("start 100 KB")), 1.2)
    web = [p[0] for p in available if p[3] and p[4] and table[p[0]].get("start 100 KB")]
    fastest_web = min((table[p]["start 100 KB"], p) for p in web) if web else (None, None)
    goal(f"start-up / the faster web-engine peer ({fastest_web[1]})",
         ratio(ours.get("start 100 KB"), fastest_web[0]), 1.0)
    ghost = next((p for p in table if p.startswith("ghostwriter")), None)
    goal("anonymous PSS / ghostwriter's", ratio(ours.get("anon"), table.get(ghost, {}).get("anon")), 1.0)
    goal("idle PSS / bare window's", ratio(ours.get("pss"), bare.get("pss")), 1.15)
    goal("idle PSS / best peer", ratio(ours.get("pss"), best["pss"][0]), 1.5)
    print(f"load average after: {load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f}")


if __name__ == "__main__":
    main()
