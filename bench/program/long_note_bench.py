#!/usr/bin/python3
"""A 1 MiB note in the real engine, through WebDriver: the time from the click on the note in
the tree to its first painted frame, the time until all its blocks are in place (a long note
shows its first screen first), and the p95 latency from a key press to the frame after
it while typing into the note, beside the same for a 5 KB note (what any note costs in this
engine on this machine), and the longest the page is held at a time in the second after a
key, while the note is written out for its report. Prints one line with them and their
ratios to the goals (open under 1.5 s, keystrokes under 16 ms, no hold of 50 ms or more).

  bash scripts/session.sh /usr/bin/python3 bench/program/long_note_bench.py [build] [keys]
"""

import os
import statistics
import sys
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from program_bench import (MARKER, DriverSession, build_dir, long_note_text, programs,
                           wait_for)

OPEN_GOAL_MS = 1500
KEY_GOAL_MS = 16
HOLD_GOAL_MS = 50
SHORT_BYTES = 5000
SHORT_TITLE = "inbox"

# From the click on, each frame looks for the note's heading; the task queued in the frame
# that first holds it runs once that frame is painted (before any work the page queued in
# the same frame, such as the note's later blocks). textContent, not innerText: innerText
# would lay out the whole note at every frame.
RECORD_CLICK = """
const marker = arguments[0];
window.__clickedAt = null;
window.__paintedAt = null;
addEventListener('click', () => {
  if (window.__clickedAt !== null) return;
  window.__clickedAt = performance.now();
  const check = () => {
    const heading = document.querySelector('.prose-editor h1');
    if (heading && heading.textContent.includes(marker)) setTimeout(() => { window.__paintedAt = performance.now(); }, 0);
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}, true);
"""

OPENED = """
return window.__paintedAt === null ? null : window.__paintedAt - window.__clickedAt;
"""

# A long note shows its first screen first; its host is busy until all its blocks are in.
COMPLETE = """
const done = arguments[arguments.length - 1];
if (document.querySelector('.tiptap-editor-content[aria-busy]') !== null) { done(null); return; }
requestAnimationFrame(() => setTimeout(() => done(performance.now() - window.__clickedAt), 0));
"""

RECORD_KEYS = """
window.__latencies = [];
if (!window.__recordingKeys) {
  window.__recordingKeys = true;
  addEventListener('keydown', (event) => {
    const pressed = event.timeStamp;
    requestAnimationFrame(() => setTimeout(() => __latencies.push(performance.now() - pressed), 0));
  }, true);
}
"""


# The longest the page is held (a gap between tasks of a chain of timers) in the second after
# a key, while the note is written out for its report: the goal keeps a key typed then from
# waiting long.
LONGEST_HOLD = """
const done = arguments[arguments.length - 1];
const until = performance.now() + 1200;
let last = performance.now();
let longest = 0;
const tick = () => {
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
  if (now < until) setTimeout(tick, 1);
  else done(longest);
};
setTimeout(tick, 1);
"""


def longest_hold_after_key(driver):
    """Types a key, then watches the page for a second, five times; the longest hold seen."""
    editor = driver.find_element(By.CSS_SELECTOR, ".prose-editor")
    holds = []
    for _ in range(5):
        editor.send_keys("b")
        holds.append(driver.execute_async_script(LONGEST_HOLD))
    return max(holds)


def type_keys(driver, count):
    """Types `count` keys at the end of the open note's heading; their latencies, and the
    time a key took through the driver."""
    editor = driver.find_element(By.CSS_SELECTOR, ".prose-editor")
    driver.find_element(By.CSS_SELECTOR, ".prose-editor h1").click()
    editor.send_keys(Keys.END)
    driver.execute_script(RECORD_KEYS)
    # One key per command: the driver answers once the page has handled the key.
    started = time.monotonic()
    for index in range(count):
        editor.send_keys("字" if index % 2 else "a")
    typing = (time.monotonic() - started) / count * 1000
    latencies = wait_for("the key latencies", lambda: (
        lambda values: values if len(values) >= count else None)(
            driver.execute_script("return window.__latencies")), deadline=60)
    return latencies, typing


def main():
    program, _ = programs(build_dir(sys.argv))
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    session = DriverSession()
    try:
        vault = os.path.join(session.home, "Documents", "Scrivlet")
        os.makedirs(vault)
        with open(os.path.join(vault, "inbox.md"), "w", encoding="utf-8") as note:
            note.write(f"# {SHORT_TITLE}\n\n" + long_note_text(SHORT_BYTES).split("\n", 2)[2])
        with open(os.path.join(vault, "长笔记.md"), "w", encoding="utf-8") as note:
            note.write(long_note_text(1024 * 1024))
        driver = session.start_program(binary=program).driver
        row = wait_for("the long note in the tree", lambda: driver.find_elements(
            By.CSS_SELECTOR, '[data-tree-relative="长笔记.md"]'), deadline=120)[0]
        wait_for("the first note", lambda: driver.execute_script(
            "return document.querySelector('.prose-editor') !== null"), deadline=120)
        driver.execute_script(RECORD_CLICK, MARKER)
        row.click()
        opened = wait_for("the long note painted",
                          lambda: driver.execute_script(OPENED),
                          deadline=120, interval=0.02)
        # The keys go into the whole note.
        complete = wait_for("the whole long note", lambda: driver.execute_async_script(COMPLETE),
                            deadline=120, interval=0.02)

        latencies, typing = type_keys(driver, count)
        p95 = statistics.quantiles(latencies, n=20)[-1]
        hold = longest_hold_after_key(driver)

        # The same keys in a short note: what any note costs in this engine on this machine.
        driver.find_element(By.CSS_SELECTOR, '[data-tree-relative="inbox.md"]').click()
        wait_for("the short note", lambda: driver.execute_script(
            "return document.querySelector('.prose-editor h1')?.textContent === arguments[0]", SHORT_TITLE))
        short, _ = type_keys(driver, count)
        short_p95 = statistics.quantiles(short, n=20)[-1]
        print(f"1 MiB note in WebKitGTK: open to first paint {opened:.0f} ms "
              f"(ratio {opened / OPEN_GOAL_MS:.2f} to {OPEN_GOAL_MS} ms), all blocks in place {complete:.0f} ms, p95 keystroke "
              f"{p95:.1f} ms (ratio {p95 / KEY_GOAL_MS:.2f} to {KEY_GOAL_MS} ms, median {statistics.median(latencies):.1f} ms, "
              f"{count} keys; {typing:.0f} ms a key through the driver; the page held at most {hold:.0f} ms at a time "
              f"(ratio {hold / HOLD_GOAL_MS:.2f} to {HOLD_GOAL_MS} ms) in the second after a key; in a {SHORT_BYTES // 1000} KB note p95 "
              f"{short_p95:.1f} ms, median {statistics.median(short):.1f} ms)")
    finally:
        session.close()


if __name__ == "__main__":
    main()
