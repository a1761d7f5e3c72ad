"""Notes that are heavy to draw, in the shipped program: the window keeps answering while they
open and while their formulas are typeset, at a start as well as later; a note too much for
the editor opens as its plain text, and a formula or a diagram too big is not drawn."""

import os
import time
import unittest

from selenium.webdriver.common.by import By

import png
from driver_support import DriverTestCase, wait_for
from page import (EDITOR, ctrl, keys, press, read, tree_row, until, wait_file, wait_status,
                  window_screenshot)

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


def table(rows, columns):
    row = lambda text: "| " + " | ".join(text(i) for i in range(columns)) + " |\n"
    return row(lambda i: f"h{i}") + row(lambda i: "---") + row(lambda i: f"c{i}") * rows


def mermaid_of_nodes(nodes):
    return "flowchart TD\n" + "".join(f"  n{i - 1} --> n{i}\n" for i in range(1, nodes))


def bomb(depth):
    """A macro that repeats its argument 30 times, applied to itself `depth` times."""
    return "\\def\\a#1{" + "#1" * 30 + "}" + "\\a{" * depth + "\\frac{x}{y}" + "}" * depth


DEEP_LIST = "".join("  " * level + f"- 第 {level + 1} 层\n" for level in range(60)) + \
    "\n后文一。\n\n后文二。\n\n# 末尾\n"

# The notes that held the window for seconds to minutes, each with what its notice names.
HEAVY_NOTES = [
    ("组合符号", "a" + "\u0301" * 500_000 + "\n", "连续组合符号过多（500000 个"),
    ("十万行表格", table(100_000, 10), "表格过大（1000020 个单元格"),
    ("千乘千表格", table(1_000, 1_000), "表格过大（1002000 个单元格"),
    ("一行十兆", "word " * 2_000_000 + "\n", "单行过长（10000000 个字符"),
    ("巨大代码块", "```js\n" + "const value = compute(1, 2); // and so on\n" * 230_000 + "```\n",
     "单个段落或代码块过长"),
    ("HTML 块", "<div>\n" + '<span class="x">some text</span>\n' * 32_000 + "</div>\n", "HTML 块过长"),
    ("强调符号", "**_" * 100_000 + "\n", "强调符号过多（一段 300000 个"),
    ("三十个长公式", "\n".join(f"$$\n{formula(9_999)}\n$$\n" for _ in range(30)),
     f"长公式过多（共 {30 * len(formula(9_999))} 个字符"),
    ("链接定义", "".join(f"[ref{i}]: https://example.com/{i}\n" for i in range(50_000)),
     "链接定义过多（50000 个"),
    ("深层列表", DEEP_LIST, "列表或引用嵌套过深（60 层"),
    ("深层引用", "".join(">" * (level + 1) + f" 第 {level + 1} 层\n" for level in range(120)),
     "列表或引用嵌套过深（120 层"),
    ("深层强调", "*a " * 10_000 + "b" + " a*" * 10_000 + "\n", "强调符号过多（一段 20000 个"),
]

NOTICE = ".heavy-note-notice"
GIB = 1024 ** 3


def web_process_peak(pid):
    """The peak resident memory of the program's web process, in bytes."""
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/status", encoding="utf-8") as handle:
                fields = dict(line.split(":", 1) for line in handle if ":" in line)
        except (OSError, ValueError):
            continue
        if fields.get("Name", "").strip().startswith("WebKitWebProces") and \
                int(fields.get("PPid", "0")) == pid:
            return int(fields["VmHWM"].split()[0]) * 1024
    raise AssertionError("no web process of the program")


class TooMuchForTheEditor(DriverTestCase):
    def setUp(self):
        super().setUp()
        self.vault = vault_of(self.session.home)
        os.makedirs(self.vault, exist_ok=True)
        self.notes = {}
        for i, (name, text, _notice) in enumerate(HEAVY_NOTES):
            self.notes[name] = os.path.join(self.vault, f"{i:02d} {name}.md")
            with open(self.notes[name], "w", encoding="utf-8", newline="") as handle:
                handle.write(text)
        with open(os.path.join(self.vault, "50 大流程图.md"), "w", encoding="utf-8") as handle:
            handle.write("# 大流程图\n\n```mermaid\n" + mermaid_of_nodes(5_000) + "```\n\n后文。\n")
        with open(os.path.join(self.vault, "51 公式炸弹.md"), "w", encoding="utf-8") as handle:
            handle.write("# 公式炸弹\n\n" + "".join(f"$$\n{bomb(depth)}\n$$\n\n" for depth in (3, 4, 5)))

    def open_note(self, driver, relative):
        press(driver, tree_row(driver, relative))
        wait_status(driver, f"{relative} · 已全部保存")

    def test_each_note_opens_as_plain_text_or_undrawn_and_the_page_answers(self):
        program = self.start()
        driver = program.driver
        for i, (name, text, notice) in enumerate(HEAVY_NOTES):
            relative = f"{i:02d} {name}.md"
            started = time.monotonic()
            if i > 0:
                self.open_note(driver, relative)
            else:
                wait_status(driver, f"{relative} · 已全部保存")
            shown = until(driver, f"the notice of {relative}",
                          f"const n = document.querySelector('{NOTICE}'); return n && n.textContent")
            self.assertIn(notice, shown)
            self.assertTrue(shown.endswith("已以纯文本打开：可照常编辑，保存时原样写回"), shown)
            # Seen, not only there: its letters are on the screen, not under the window's band.
            box = driver.execute_script(
                f"const r = document.querySelector('{NOTICE}').getBoundingClientRect();"
                " return [r.left, r.top, r.width, r.height].map(Math.round)")
            image = png.decode(window_screenshot(driver))
            colours = {image.pixel(x, y) for x in range(box[0] + 4, box[0] + box[2] - 4, 2)
                       for y in range(box[1] + 4, box[1] + box[3] - 4)}
            self.assertGreater(len(colours), 8, f"the notice of {relative} is not drawn")
            # The page answers: its text is there, a piece at a time, and no editor was built.
            self.assertEqual(driver.execute_script(
                f"return [document.querySelector('{EDITOR}') === null,"
                " [...document.querySelectorAll('.heavy-note-field')].map(f => f.value).join('')"
                ".startsWith(arguments[0])]",
                text[:200]), [True, True])
            print(f"\n{relative}: notice after {time.monotonic() - started:.1f} s")

        # Typed into, the deep list is saved as it was with the one key more.
        self.open_note(driver, "09 深层列表.md")
        field = driver.find_element(By.CSS_SELECTOR, ".heavy-note-field")
        driver.execute_script("arguments[0].focus(); arguments[0].setSelectionRange(0, 0)", field)
        keys(driver, "x")
        wait_status(driver, "09 深层列表.md · 有未保存的更改")
        ctrl(driver, "s")
        try:
            wait_file(self.notes["深层列表"], lambda saved: saved == "x" + DEEP_LIST, what="the typed note")
        finally:
            print(repr(read(self.notes["深层列表"])[:300]))
        self.assertEqual(read(self.notes["深层列表"]), "x" + DEEP_LIST)

        self.open_note(driver, "50 大流程图.md")
        self.assertEqual(until(driver, "the diagram's notice",
                               "const p = document.querySelector('.mermaid-preview.is-too-big');"
                               "return p && p.textContent"),
                         "流程图过大（5000 个节点，上限 80 个），未渲染，以源码显示")

        self.open_note(driver, "51 公式炸弹.md")
        refused = until(driver, "the bombs refused", f"""
            const errors = [...document.querySelectorAll('{EDITOR} .katex-error')];
            return errors.length === 3 && errors.map(e => e.getAttribute('title'))""")
        self.assertEqual(refused, [f"ParseError: KaTeX parse error: 公式展开后过大（超过 {len(bomb(depth)) + 2000} 个记号），未排版"
                                   for depth in (3, 4, 5)])
        self.assertEqual(driver.execute_script(f"return document.querySelectorAll('{EDITOR} .mfrac').length"), 0)

        peak = web_process_peak(program.pid)
        print(f"web process peak {peak / GIB:.2f} GB")
        self.assertLess(peak, 1.5 * GIB)


if __name__ == "__main__":
    unittest.main()
