"""What the whole-program benchmarks share: the vault they open (1,000 notes and a 100 KB note
that is the last one opened), a fresh private session per round, and the two programs: the
shipped one and the bare WebKitGTK window beside this file's build output.

Run inside scripts/session.sh; the build folder defaults to ./build."""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "webdriver"))
from driver_support import DriverSession, wait_for  # noqa: E402,F401

APP_ID = "com.velmora.inkforge"
NOTES = 1000
FOLDERS = 50
LONG_NOTE_BYTES = 100 * 1024
# The first line of the long note: the page shows the note once this text is on screen.
MARKER = "启动基准的长笔记"


def build_dir(argv):
    return os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build"))


def programs(build):
    program = os.path.join(build, "src", "gtk_shell", "scrivlet")
    bare = os.path.join(build, "bench", "program", "bare_window")
    for path in (program, bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"not built: {path}")
    os.environ["INKFORGE_PROGRAM"] = program
    return program, bare


# Saves the program's window, as it shows the note in the editor, as a page of its own without
# script: the document's elements down to the window's lower edge (whatever starts below it is
# left out), its style sheets' rules in the page, the packaged fonts read from the page's build
# folder. The bare window loading it paints what the program shows at a start with no script
# run at all: what that much of a window costs the engine itself.
FIRST_SCREEN_SCRIPT = """
const [folder, done] = [arguments[0], arguments[arguments.length - 1]];
document.fonts.ready.then(() => {
  const below = [];
  const walk = (element) => {
    for (const child of element.children) {
      if (child.getBoundingClientRect().top >= window.innerHeight) {
        child.setAttribute('data-below-window', '');
        below.push(child);
      } else {
        walk(child);
      }
    }
  };
  walk(document.body);
  const copy = document.documentElement.cloneNode(true);
  for (const element of below) element.removeAttribute('data-below-window');
  copy.querySelectorAll('script, link, style, [data-below-window]').forEach((element) => element.remove());
  copy.querySelectorAll('[contenteditable]').forEach((element) => element.removeAttribute('contenteditable'));
  copy.querySelectorAll('[src^="/"]').forEach((element) => { element.src = folder + element.getAttribute('src'); });
  const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules].map((rule) => rule.cssText));
  const style = document.createElement('style');
  style.textContent = rules.join('\\n').replace(/url\\(("?)(?:inkforge:\\/\\/localhost)?\\/assets\\//g, `url($1${folder}/assets/`);
  copy.querySelector('head').append(style);
  const ready = document.createElement('span');
  ready.id = 'ready';
  copy.querySelector('body').append(ready);
  done('<!doctype html>\\n' + copy.outerHTML);
});
"""


def save_first_screen(binary, build, path):
    """Starts the program on the benchmark's vault and writes its window, once the note is in
    the editor, to `path` as a page without script (FIRST_SCREEN_SCRIPT)."""
    session = DriverSession()
    try:
        write_vault(session.home)
        program = session.start_program(binary=binary)
        if program.driver is None:
            sys.exit(f"no session: {program.error}\n{program.output()}")
        painted_at(program.driver, MARKER, deadline=120)
        wait_for("the note drawn at start-up to go",
                 lambda: program.driver.execute_script(
                     "return document.getElementById('startup-preview') === null"))
        folder = "file://" + os.path.join(build, "page")
        page = program.driver.execute_async_script(FIRST_SCREEN_SCRIPT, folder)
        with open(path, "w", encoding="utf-8") as saved:
            saved.write(page)
    finally:
        session.close()


def long_note_text(size):
    lines = [f"# {MARKER}", ""]
    paragraph = 0
    while sum(len(line.encode()) + 1 for line in lines) < size:
        paragraph += 1
        lines.append(f"## 第 {paragraph} 节")
        lines.append("")
        lines.append(f"段落 {paragraph}：一段中文与 **粗体**、*斜体*、`代码` 和 English words "
                     "that make the line long enough to wrap in the editor's column. " * 2)
        lines.append("")
        lines.append(f"- [ ] 任务 {paragraph}")
        lines.append(f"- 列表项 {paragraph}")
        lines.append("")
    return "\n".join(lines) + "\n"


def write_vault(home, long_note_bytes=LONG_NOTE_BYTES):
    """A vault of NOTES small notes in FOLDERS folders plus the long note, recorded as the last
    opened file. Returns the long note's path."""
    vault = os.path.join(home, "Documents", "Scrivlet")
    for index in range(NOTES):
        folder = os.path.join(vault, f"分类 {index % FOLDERS:02d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"笔记 {index:04d}.md"), "w", encoding="utf-8") as note:
            note.write(f"# 笔记 {index}\n\n一些文字。\n")
    long_note = os.path.join(vault, "长笔记.md")
    with open(long_note, "w", encoding="utf-8") as note:
        note.write(long_note_text(long_note_bytes))
    with open(os.path.join(vault, "inbox.md"), "w", encoding="utf-8") as note:
        note.write("# inbox\n")
    config_dir = os.path.join(home, ".config", APP_ID)
    os.makedirs(config_dir, exist_ok=True)
    with open(os.path.join(config_dir, "config.json"), "w", encoding="utf-8") as config:
        json.dump({"vault_path": vault, "last_opened_file": long_note,
                   "recent_files": [long_note]}, config, ensure_ascii=False)
    return long_note


# Answers, in the page, when its content was first painted, in wall clock milliseconds since
# the epoch: {"shown": ..., "editable": ...}, or null while either is not yet known. "shown" is
# the first frame that holds the note's heading: in the editor, or in the drawing of the note
# the page shows before the editor exists (it draws the note's first blocks; the heading is
# the first), "editable" the first that holds it in the editor; for the bare page (no marker)
# both are its first paint. The first call starts a check in every frame; in the first frame
# that holds the content, a task queued there runs once that frame is painted and records
# the time (as the long-note benchmark times its open). A poll that found the content and
# then waited for frames of its own would also count the page's work after its first frame
# (a long note appends its later blocks). textContent, not innerText: innerText would lay out
# the whole note at every frame.
PAINTED_SCRIPT = """
const [marker, done] = [arguments[0], arguments[arguments.length - 1]];
const times = window.__painted;
if (times !== undefined) { done(times.shown && times.editable ? times : null); return; }
window.__painted = { shown: null, editable: null };
const holds = (selector) => marker ? document.querySelector(selector)?.textContent.includes(marker)
                                   : document.getElementById('ready') !== null;
const record = (key) => setTimeout(() => { window.__painted[key] = performance.timeOrigin + performance.now(); }, 0);
let shown = false;
const check = () => {
  const drawn = Number(document.getElementById('startup-preview')?.dataset.blocks ?? 0) > 0;
  if (!shown && (drawn || holds('.ProseMirror h1'))) { shown = true; record('shown'); }
  if (holds('[contenteditable="true"] h1')) record('editable');
  else requestAnimationFrame(check);
};
requestAnimationFrame(check);
done(null);
"""


def painted_at(driver, marker, deadline):
    """Polls until the page shows its content; returns the epoch milliseconds of the paints
    {"shown": ..., "editable": ...}."""
    return wait_for("the content to be painted",
                    lambda: driver.execute_async_script(PAINTED_SCRIPT, marker),
                    deadline=deadline, interval=0.02)


def process_tree(pid):
    """`pid` and all its descendants."""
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
