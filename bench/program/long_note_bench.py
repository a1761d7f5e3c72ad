#!/usr/bin/python3
"""A 1 MiB note in the real engine, through WebDriver: the time from the click on the note in
the tree to its first painted frame, and the p95 latency from a key press to the frame after
it while typing into the note. Prints one line with both and their ratios to the goals (open
under 1.5 s, keystrokes under 16 ms).

  bash scripts/session.sh /usr/bin/python3 bench/program/long_note_bench.py [build] [keys]
"""

import os
import statistics
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from program_bench import (MARKER, DriverSession, build_dir, long_note_text, programs,
                           wait_for)

OPEN_GOAL_MS = 1500
KEY_GOAL_MS = 16

RECORD_CLICK = """
window.__clickedAt = null;
addEventListener('click', () => { window.__clickedAt ??= performance.now(); }, true);
"""

OPENED = """
const [marker, done] = [arguments[0], arguments[arguments.length - 1]];
if (window.__clickedAt === null || !document.body.innerText.includes(marker)) { done(null); return; }
requestAnimationFrame(() => setTimeout(() => done(performance.now() - window.__clickedAt), 0));
"""

RECORD_KEYS = """
window.__latencies = [];
addEventListener('keydown', (event) => {
  const pressed = event.timeStamp;
  requestAnimationFrame(() => setTimeout(() => __latencies.push(performance.now() - pressed), 0));
}, true);
"""


def main():
    program, _ = programs(build_dir(sys.argv))
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    session = DriverSession()
    try:
        vault = os.path.join(session.home, "Documents", "Scrivlet")
        os.makedirs(vault)
        with open(os.path.join(vault, "inbox.md"), "w", encoding="utf-8") as note:
            note.write("# inbox\n")
        with open(os.path.join(vault, "长笔记.md"), "w", encoding="utf-8") as note:
            note.write(long_note_text(1024 * 1024))
        driver = session.start_program(binary=program).driver
        row = wait_for("the long note in the tree", lambda: driver.find_elements(
            By.CSS_SELECTOR, '[data-tree-relative="长笔记.md"]'), deadline=120)[0]
        wait_for("the first note", lambda: driver.execute_script(
            "return document.querySelector('.prose-editor') !== null"), deadline=120)
        driver.execute_script(RECORD_CLICK)
        row.click()
        opened = wait_for("the long note painted",
                          lambda: driver.execute_async_script(OPENED, MARKER),
                          deadline=120, interval=0.02)

        driver.find_element(By.CSS_SELECTOR, ".prose-editor h1").click()
        ActionChains(driver).send_keys(Keys.END).perform()
        driver.execute_script(RECORD_KEYS)
        chain = ActionChains(driver)
        for index in range(count):
            chain.send_keys("字" if index % 2 else "a").pause(0.05)
        chain.perform()
        latencies = wait_for("the key latencies", lambda: (
            lambda values: values if len(values) >= count else None)(
                driver.execute_script("return window.__latencies")), deadline=60)
        p95 = statistics.quantiles(latencies, n=20)[-1]
        print(f"1 MiB note in WebKitGTK: open to first paint {opened:.0f} ms "
              f"(ratio {opened / OPEN_GOAL_MS:.2f} to {OPEN_GOAL_MS} ms), p95 keystroke "
              f"{p95:.1f} ms (ratio {p95 / KEY_GOAL_MS:.2f} to {KEY_GOAL_MS} ms, {count} keys)")
    finally:
        session.close()


if __name__ == "__main__":
    main()
