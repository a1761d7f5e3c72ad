"""Full-window screenshots of a note with every construct, in the light and the dark theme,
saved in the build folder; Chinese text must render as glyphs, not as missing-glyph boxes."""

import os
import unittest

from driver_support import DriverTestCase, wait_for
from page import EDITOR, find, press, wait_status, window_screenshot
import png

NOTE = """# 中文字形检查

一段中文正文，带 **粗体**、*斜体*、~~删除线~~、`行内代码` 和 [链接](https://example.com)。

> 引用的一句话。

- 无序列表
  - 嵌套项
1. 有序列表

- [ ] 未完成的任务
- [x] 已完成的任务

| 名称 | 数量 |
| --- | --- |
| 苹果 | 3 |

```python
print("你好")
```

行内公式 $E=mc^2$ 与公式块：

$$
\\int_0^1 x^2 \\, dx = \\frac{1}{3}
$$

---
"""

# Two different characters of the heading: drawn as glyphs their ink differs; as missing-glyph
# boxes it is the same box twice.
GLYPHS = ("中", "形")

CHARACTER_BOX = """
const [heading, wanted] = [document.querySelector(arguments[0] + ' h1'), arguments[1]];
const text = heading.firstChild;
const at = text.textContent.indexOf(wanted);
const range = document.createRange();
range.setStart(text, at);
range.setEnd(text, at + 1);
const box = range.getBoundingClientRect();
const scale = window.devicePixelRatio || 1;
return [box.left * scale, box.top * scale, box.width * scale, box.height * scale].map(Math.round);
"""


def ink(image, box):
    """The set of pixels in `box` that differ clearly from its corner (the background)."""
    left, top, width, height = box
    background = image.pixel(left, top)
    marked = set()
    for y in range(top, min(top + height, image.height)):
        for x in range(left, min(left + width, image.width)):
            if sum(abs(a - b) for a, b in zip(image.pixel(x, y), background)) > 150:
                marked.add((x - left, y - top))
    return marked


class Screenshots(DriverTestCase):
    def test_every_construct_in_both_themes_with_chinese_glyphs(self):
        folder = os.environ.get("INKFORGE_SCREENSHOT_DIR") or os.path.join(
            self.session.root, "screenshots")
        os.makedirs(folder, exist_ok=True)
        vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        os.makedirs(vault)
        with open(os.path.join(vault, "示例.md"), "w", encoding="utf-8") as handle:
            handle.write(NOTE)

        driver = self.start().driver
        wait_status(driver, "示例.md · 已全部保存")
        find(driver, f"{EDITOR} table")
        find(driver, f"{EDITOR} .katex")
        current = "return document.documentElement.dataset.theme"
        shown = []
        for _ in range(2):
            if shown:
                press(driver, find(driver, 'button[title^="切换为"]'))
                wait_for("the other theme", lambda: driver.execute_script(current) != shown[-1])
            theme = driver.execute_script(current)
            shown.append(theme)
            wait_for("the fonts", lambda: driver.execute_script(
                "return document.fonts.status === 'loaded'"))
            data = window_screenshot(driver)
            with open(os.path.join(folder, f"note-{theme}.png"), "wb") as handle:
                handle.write(data)
            image = png.decode(data)
            marks = [ink(image, driver.execute_script(CHARACTER_BOX, EDITOR, glyph))
                     for glyph in GLYPHS]
            with self.subTest(theme):
                for glyph, mark in zip(GLYPHS, marks):
                    self.assertGreater(len(mark), 20, f"{glyph} drew no ink")
                differing = len(marks[0] ^ marks[1])
                self.assertGreater(differing, 0.4 * max(len(marks[0]), len(marks[1])),
                                   "the two characters look alike: missing-glyph boxes")
        self.assertEqual(sorted(shown), ["dark", "light"])


if __name__ == "__main__":
    unittest.main()
