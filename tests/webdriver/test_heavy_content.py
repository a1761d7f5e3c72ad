"""Notes that are heavy to draw, in the shipped program: the window keeps answering while they
open and while their formulas are typeset, at a start as well as later."""

import os
import unittest

from driver_support import DriverTestCase, wait_for
from page import EDITOR, press, tree_row, until, wait_status

# From the moment it is set: the longest time between two frames of the page, and how many
# formulas each frame that typeset some added.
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

HUGE = 400_000


def formula(size):
    """A display formula of about `size` characters of fractions, roots and sums."""
    piece = "\\frac{a_{i}^{2}}{b+\\sqrt{c_k}} + \\sum_{j=1}^{n} x_j + "
    return piece * (size // len(piece)) + "1"


def vault_of(home):
    return os.path.join(home, "Documents", "Scrivlet")


class HeavyFormulas(DriverTestCase):
    def setUp(self):
        super().setUp()
        vault = vault_of(self.session.home)
        os.makedirs(vault, exist_ok=True)
        # One formula of 400 KB, the first note, so the one opened at the start: typeset, it
        # held the window for minutes at every start. Its start shows, with a notice.
        with open(os.path.join(vault, "巨型公式.md"), "w", encoding="utf-8") as handle:
            handle.write("# 巨型公式\n\n$$\n" + formula(HUGE) + "\n$$\n\n后文。\n")
        # Many formulas, each quick to typeset, a screen of them together a long frame.
        blocks = [f"第 {i} 个：\n\n$$\n{formula(1000)}\n$$" for i in range(200)]
        with open(os.path.join(vault, "许多公式.md"), "w", encoding="utf-8") as handle:
            handle.write("# 许多公式\n\n" + "\n\n".join(blocks) + "\n")

    def probe(self, driver):
        driver.execute_script(FRAME_PROBE)

    def longest_frame(self, driver):
        return driver.execute_script("return window.__longestFrame")

    def test_a_huge_formula_shows_as_source_and_many_are_typeset_between_frames(self):
        driver = self.start().driver
        wait_status(driver, "巨型公式.md · 已全部保存")
        length = len(formula(HUGE))
        notice = until(driver, "the notice of the formula shown as source",
                       f"const n = document.querySelector('{EDITOR} .math-too-long .math-notice');"
                       "return n && n.textContent")
        self.assertEqual(notice, f"公式过长（{length} 个字符），未排版，以源码显示")
        self.assertEqual(driver.execute_script(
            f"const f = document.querySelector('{EDITOR} .math-too-long');"
            "return [f.querySelector('.katex') === null,"
            " f.querySelector('.math-source').textContent]"), [True, formula(HUGE)[:500] + "…"])

        self.probe(driver)
        press(driver, tree_row(driver, "许多公式.md"))
        wait_status(driver, "许多公式.md · 已全部保存")
        typeset = wait_for("the formulas near the view typeset", lambda: driver.execute_script(
            f"const n = document.querySelectorAll('{EDITOR} .katex').length;"
            "const same = window.__settled === n; window.__settled = n;"
            "return same && n >= 5 ? n : 0"), interval=0.5)
        per_frame = driver.execute_script("return window.__typesetPerFrame")
        longest = self.longest_frame(driver)
        print(f"\n{typeset} formulas typeset, per frame {per_frame}; longest frame {longest:.0f} ms")
        self.assertEqual(sum(per_frame), typeset)
        # Typeset at once, a screen of them took one long frame; sliced, frames take a few.
        self.assertGreater(len(per_frame), 1)

        # Opened again from the tree: shown as source, not typeset (how long the frames take
        # is bench/program/formula_bench.py's to tell).
        self.probe(driver)
        press(driver, tree_row(driver, "巨型公式.md"))
        wait_status(driver, "巨型公式.md · 已全部保存")
        until(driver, "the formula shown as source", f"return document.querySelector('{EDITOR} .math-too-long')")
        until(driver, "a few more frames", "return performance.now() - (window.__mark ??= performance.now()) > 500")
        longest = self.longest_frame(driver)
        print(f"the huge formula opened; longest frame {longest:.0f} ms")


if __name__ == "__main__":
    unittest.main()
