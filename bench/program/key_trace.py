#!/usr/bin/python3
"""Where a key's time goes in the real engine, on the note's first screen and in the middle of
the note (the desktop benchmark's two places, the same 100 KB note), through WebDriver. For
each key, from its keydown event: the page's script for it (to the end of the task that
handled it, with the style and layout its caret checks force), the wait for the next frame,
the style and layout still left in that frame (forced at its start), and the rest of the
frame (paint), as medians and p95; and which elements outside the typed block the key
changed (what else the page styles, lays out and paints again).

  bash scripts/session.sh /usr/bin/python3 bench/program/key_trace.py [build] [keys]
"""

import json
import os
import statistics
import sys

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_bench import TYPED, note_text  # noqa: E402
from program_bench import APP_ID, DriverSession, build_dir, programs, wait_for  # noqa: E402

RECORD = """
window.__keys = [];
window.__changed = {};
if (!window.__tracing) {
  window.__tracing = true;
  const editor = document.querySelector('.prose-editor');
  const where = (node) => {
    const element = node.nodeType === 1 ? node : node.parentElement;
    if (!element) return '?';
    if (editor.contains(element)) return null;
    const named = element.closest('[class]');
    return named ? named.className.split(' ')[0] : element.tagName;
  };
  new MutationObserver((records) => {
    for (const record of records) {
      const place = where(record.target);
      if (place) window.__changed[place] = (window.__changed[place] || 0) + 1;
    }
  }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  addEventListener('keydown', (event) => {
    const down = event.timeStamp;
    const key = {};
    setTimeout(() => { key.script = performance.now() - down; }, 0);
    requestAnimationFrame(() => {
      const frame = performance.now();
      void editor.offsetHeight;
      const laid = performance.now();
      key.toFrame = frame - down;
      key.layout = laid - frame;
      setTimeout(() => { key.paint = performance.now() - laid; key.total = performance.now() - down; __keys.push(key); }, 0);
    });
  }, true);
}
"""

def put_caret(driver, middle):
    """Puts the caret a few characters into the first paragraph below the top third of the
    window: on the note's first screen, or with the note's scroller in its middle."""
    driver.execute_script("""
const pane = document.querySelector('.tiptap-editor');
pane.scrollTop = arguments[0] ? (pane.scrollHeight - pane.clientHeight) / 2 : 0;
""", middle)
    driver.execute_script("return new Promise((done) => setTimeout(done, 1000))")
    driver.execute_script("""
const editor = document.querySelector('.prose-editor');
const line = [...editor.querySelectorAll(':scope > p')].find(
  (p) => p.textContent && p.getBoundingClientRect().top > innerHeight / 3);
const text = document.createTreeWalker(line, NodeFilter.SHOW_TEXT).nextNode();
const range = document.createRange();
range.setStart(text, 5);
range.collapse(true);
editor.focus();
const selection = getSelection();
selection.removeAllRanges();
selection.addRange(range);
""")


def trace(driver, middle, count):
    put_caret(driver, middle)
    driver.execute_script(RECORD)
    editor = driver.find_element(By.CSS_SELECTOR, ".prose-editor")
    for index in range(count):
        editor.send_keys(TYPED[index % len(TYPED)])
        driver.execute_script("return new Promise((done) => setTimeout(done, 200))")
    keys = wait_for("the keys", lambda: (lambda values: values if len(values) >= count else None)(
        driver.execute_script("return window.__keys")), deadline=60)
    changed = driver.execute_script("return window.__changed")
    return keys, changed


def summary(keys, field):
    values = sorted(key[field] for key in keys if field in key)
    return f"{statistics.median(values):5.1f} / {values[int(round(0.95 * (len(values) - 1)))]:5.1f}"


def main():
    build = build_dir(sys.argv)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    program, _ = programs(build)
    session = DriverSession()
    try:
        vault = os.path.join(session.home, "vault")
        os.makedirs(vault)
        note = os.path.join(vault, "note.md")
        with open(note, "w", encoding="utf-8") as out:
            out.write(note_text(100 * 1024))
        config_dir = os.path.join(session.home, ".config", APP_ID)
        os.makedirs(config_dir, exist_ok=True)
        with open(os.path.join(config_dir, "config.json"), "w", encoding="utf-8") as config:
            json.dump({"vault_path": vault, "last_opened_file": note, "recent_files": [note]}, config)
        started = session.start_program(binary=program)
        driver = started.driver
        if driver is None:
            sys.exit(f"no session: {started.error}\n{started.output()}")
        wait_for("the editor", lambda: driver.execute_script(
            "return document.querySelector('[contenteditable=\"true\"] h1') !== null "
            "&& document.getElementById('startup-preview') === null"), deadline=60)
        driver.execute_script("return new Promise((done) => setTimeout(done, 3000))")
        print("place        | script p50/p95 | to frame      | style+layout  | paint         | key to frame end")
        for name, middle in (("first screen", False), ("middle", True)):
            keys, changed = trace(driver, middle, count)
            print(f"{name:12} | {summary(keys, 'script')}  | {summary(keys, 'toFrame')} | "
                  f"{summary(keys, 'layout')} | {summary(keys, 'paint')} | {summary(keys, 'total')}")
            print(f"  changed outside the typed block: {changed}")
    finally:
        session.close()


if __name__ == "__main__":
    main()
