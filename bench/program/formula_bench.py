#!/usr/bin/python3
"""Formulas in the real engine, through WebDriver: the longest frame while a note of one
400 KB formula opens from the tree (it is shown as its source), and the longest frame and
the formulas typeset per frame while a note of 200 formulas of 1,000 characters opens and
its formulas near the view are typeset. Prints one line with them and their ratios to the
goals (the window answers within 1 s of opening any note; typesetting holds no frame for
50 ms or more beyond the one formula it is typesetting).

  bash scripts/session.sh /usr/bin/python3 bench/program/formula_bench.py [build]
"""

import os
import sys

from selenium.webdriver.common.by import By

from program_bench import DriverSession, build_dir, programs, wait_for

ANSWER_GOAL_MS = 1000
HOLD_GOAL_MS = 50
HUGE = 400_000

# From the moment it is set: the longest time between two frames, and how many formulas each
# frame that typeset some added.
FRAME_PROBE = """
window.__longestFrame = 0;
window.__typesetPerFrame = [];
let last = performance.now();
let shown = document.querySelectorAll('.katex').length;
const tick = (now) => {
  window.__longestFrame = Math.max(window.__longestFrame, now - last);
  last = now;
  const count = document.querySelectorAll('.katex').length;
  if (count > shown) window.__typesetPerFrame.push(count - shown);
  shown = count;
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""

SETTLED = """
const n = document.querySelectorAll('.prose-editor .katex').length;
const same = window.__settled === n; window.__settled = n;
return same && n > 0 ? n : 0;
"""


def formula(size):
    piece = "\\frac{a_{i}^{2}}{b+\\sqrt{c_k}} + \\sum_{j=1}^{n} x_j + "
    return piece * (size // len(piece)) + "1"


def open_from_tree(driver, relative, ready):
    driver.execute_script(FRAME_PROBE)
    driver.find_element(By.CSS_SELECTOR, f'[data-tree-relative="{relative}"]').click()
    wait_for(relative, lambda: driver.execute_script(ready), deadline=120, interval=0.5)
    return driver.execute_script("return [window.__longestFrame, window.__typesetPerFrame]")


def main():
    program, _ = programs(build_dir(sys.argv))
    session = DriverSession()
    try:
        vault = os.path.join(session.home, "Documents", "Scrivlet")
        os.makedirs(vault)
        with open(os.path.join(vault, "inbox.md"), "w", encoding="utf-8") as note:
            note.write("# inbox\n")
        with open(os.path.join(vault, "巨型公式.md"), "w", encoding="utf-8") as note:
            note.write("# 巨型公式\n\n$$\n" + formula(HUGE) + "\n$$\n")
        with open(os.path.join(vault, "许多公式.md"), "w", encoding="utf-8") as note:
            note.write("# 许多公式\n\n" + "\n\n".join(f"$$\n{formula(1000)}\n$$" for _ in range(200)) + "\n")
        driver = session.start_program(binary=program).driver
        wait_for("the first note", lambda: driver.execute_script(
            "return document.querySelector('.prose-editor') !== null"), deadline=120)
        huge, _ = open_from_tree(driver, "巨型公式.md", "return document.querySelector('.math-too-long') !== null"
                                 " && performance.now() - (window.__mark ??= performance.now()) > 1000")
        many, per_frame = open_from_tree(driver, "许多公式.md", SETTLED)
        print(f"formulas in WebKitGTK: a 400 KB formula opens with the longest frame {huge:.0f} ms "
              f"(ratio {huge / ANSWER_GOAL_MS:.2f} to {ANSWER_GOAL_MS} ms); 200 formulas of 1,000 characters open "
              f"with the longest frame {many:.0f} ms (ratio {many / ANSWER_GOAL_MS:.2f}), typeset "
              f"{per_frame} per frame (at most {max(per_frame or [0])} in one; goal 1 once one takes "
              f"{HOLD_GOAL_MS} ms or more)")
    finally:
        session.close()


if __name__ == "__main__":
    main()
