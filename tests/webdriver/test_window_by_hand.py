"""The window as a person uses it, in the shipped program: Delete acting only while the tree
really has the focus, formula blocks typeset on their own line and formulas edited by a click
or Enter, a new note taking the first words under its title, quick open at the top, the
layout (the assistant's band, button labels, move glyphs, the help tip, the scrollbar), the
status of a long note from its first key, and the empty tree after a failed start. Screenshots
go to the build folder."""

import json
import os
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from driver_support import DriverTestCase, START_DEADLINE, wait_for
from page import (EDITOR, absent, button, ctrl, find, keys, press, read, status, tree_row, until,
                  wait_file, wait_status)
from test_editor_by_hand import save_screenshot, write_vault

DELETE_ASKED = "return !!document.querySelector('.confirm-delete-panel')"


class DeleteKey(DriverTestCase):
    def test_delete_acts_only_while_the_tree_really_has_the_focus(self):
        vault = write_vault(self.session.home, {"甲.md": "# 甲\n\n正文\n", "乙.md": "# 乙\n"}, last="甲.md")
        driver = self.start().driver
        wait_status(driver, "甲.md · 已全部保存", START_DEADLINE)
        # 甲 is shown selected from the start; the user writes in it, opens quick open and
        # closes it: the focus falls to the page, never to the tree.
        keys(driver, "写")
        wait_status(driver, "甲.md · 有未保存的更改")
        ctrl(driver, "p")
        find(driver, ".quick-open-input")
        keys(driver, Keys.ESCAPE)
        absent(driver, ".quick-open-panel")
        self.assertFalse(driver.execute_script(
            "return document.querySelector('.file-tree-scroll').contains(document.activeElement)"))
        keys(driver, Keys.DELETE)
        time.sleep(0.3)
        self.assertFalse(driver.execute_script(DELETE_ASKED), "Delete asked to delete with the focus outside the tree")
        self.assertFalse(driver.execute_script(
            "return document.querySelector('.file-tree-scroll').classList.contains('is-focused')"))

        # In the tree, Delete asks for the selected note; Escape keeps it.
        press(driver, tree_row(driver, "乙.md"))
        wait_status(driver, "乙.md · 已全部保存")
        until(driver, "the tree focused",
              "return document.querySelector('.file-tree-scroll').classList.contains('is-focused')")
        keys(driver, Keys.DELETE)
        find(driver, ".confirm-delete-panel")
        self.assertIn("乙.md", find(driver, ".confirm-delete-text").text)
        keys(driver, Keys.ESCAPE)
        absent(driver, ".confirm-delete-panel")
        self.assertTrue(os.path.exists(os.path.join(vault, "乙.md")))

    def test_a_focused_row_scrolled_out_of_the_page_leaves_the_focus_on_the_tree(self):
        files = {f"笔记 {i:03d}.md": f"# {i}\n" for i in range(200)}
        write_vault(self.session.home, files, last="笔记 000.md")
        driver = self.start().driver
        wait_status(driver, "笔记 000.md · 已全部保存", START_DEADLINE)
        row = tree_row(driver, "笔记 000.md")
        driver.execute_script("arguments[0].focus()", row)
        driver.execute_script("const s = document.querySelector('.file-tree-scroll'); s.scrollTop = s.scrollHeight;")
        until(driver, "the first row gone from the page",
              "return !document.querySelector('[data-tree-relative=\"笔记 000.md\"]')")
        self.assertTrue(driver.execute_script(
            "return document.activeElement === document.querySelector('.file-tree-scroll')"))
        keys(driver, Keys.DELETE)
        find(driver, ".confirm-delete-panel")
        self.assertIn("笔记 000.md", find(driver, ".confirm-delete-text").text)
        keys(driver, Keys.ESCAPE)


BLOCK_PLACE = """
const block = document.querySelector(arguments[0] + ' div[data-type=block-math]');
const display = block.querySelector('.block-math-inner > .katex-display');
const formula = block.querySelector('.katex-html');
if (!display || !formula) return null;
const outer = block.getBoundingClientRect();
const inner = formula.getBoundingClientRect();
const limits = [...block.querySelectorAll('.op-limits')].length;
return {centre: outer.left + outer.width / 2, formula: inner.left + inner.width / 2, limits,
        inline: !!document.querySelector(arguments[0] + ' span[data-type=inline-math] .katex-display')};
"""


class Formulas(DriverTestCase):
    NOTE = "前文 $a+b$ 后文\n\n$$\n\\sum_{i=1}^{n} \\frac{1}{i}\n$$\n\n末尾\n"

    def test_a_block_is_typeset_on_its_own_line_and_a_click_edits_it_as_one_undo_step(self):
        vault = write_vault(self.session.home, {"公式.md": self.NOTE}, last="公式.md")
        note = os.path.join(vault, "公式.md")
        driver = self.start().driver
        wait_status(driver, "公式.md · 已全部保存", START_DEADLINE)
        place = wait_for("the block typeset", lambda: driver.execute_script(BLOCK_PLACE, EDITOR))
        # Display mode: the sum's limits above and below it, the formula centred.
        self.assertGreater(place["limits"], 0)
        self.assertFalse(place["inline"])
        self.assertLess(abs(place["centre"] - place["formula"]), 2)
        save_screenshot(driver, self.session, "formula-block-display.png")

        press(driver, find(driver, f"{EDITOR} div[data-type=block-math]"))
        area = find(driver, ".formula-dialog textarea")
        self.assertEqual(area.get_attribute("value"), "\\sum_{i=1}^{n} \\frac{1}{i}")
        save_screenshot(driver, self.session, "formula-click-opens-dialog.png")
        area.send_keys(Keys.CONTROL, "a")
        area.send_keys("x^2")
        press(driver, button(driver, "插入", "formula-dialog"))
        absent(driver, ".formula-dialog")
        until(driver, "the formula replaced",
              f"return document.querySelector('{EDITOR} div[data-type=block-math]').dataset.latex === 'x^2'")
        ctrl(driver, "s")
        wait_file(note, lambda text: "$$\nx^2\n$$" in text, "the new formula saved")
        # One undo step brings the old formula back, the editor still has the keys.
        ctrl(driver, "z")
        until(driver, "the old formula back",
              f"return document.querySelector('{EDITOR} div[data-type=block-math]').dataset.latex.startsWith('\\\\sum')")
        self.assertIn("末尾", driver.execute_script(f"return document.querySelector('{EDITOR}').textContent"))

    def test_enter_on_a_selected_inline_formula_opens_the_dialog(self):
        write_vault(self.session.home, {"公式.md": self.NOTE}, last="公式.md")
        driver = self.start().driver
        wait_status(driver, "公式.md · 已全部保存", START_DEADLINE)
        # The caret opens at the start; past "前文 ", the next key to the right selects the formula.
        keys(driver, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
        until(driver, "the formula selected",
              f"return document.querySelector('{EDITOR}').editor.state.selection.node?.type.name === 'inlineMath'")
        keys(driver, Keys.ENTER)
        area = find(driver, ".formula-dialog textarea")
        self.assertEqual(area.get_attribute("value"), "a+b")
        keys(driver, Keys.ESCAPE)
        absent(driver, ".formula-dialog")
        self.assertTrue(driver.execute_script(f"return document.querySelector('{EDITOR}').editor.view.hasFocus()"))
        self.assertEqual(driver.execute_script(
            f"return document.querySelector('{EDITOR} span[data-type=inline-math]').dataset.latex"), "a+b")


class NewNoteCaret(DriverTestCase):
    def test_the_first_words_of_a_new_note_go_under_its_title(self):
        vault = write_vault(self.session.home, {"甲.md": "# 甲\n\n正文\n"}, last="甲.md")
        driver = self.start().driver
        wait_status(driver, "甲.md · 已全部保存", START_DEADLINE)
        ctrl(driver, "n")
        find(driver, ".modal-input-group input")
        keys(driver, Keys.ENTER)
        wait_status(driver, "未命名.md · 已全部保存")
        keys(driver, "第一句")
        wait_status(driver, "未命名.md · 有未保存的更改")
        ctrl(driver, "s")
        wait_status(driver, "未命名.md · 已全部保存")
        self.assertEqual(read(os.path.join(vault, "未命名.md")), "# 未命名\n\n第一句\n")


PANEL_TOP = "return document.querySelector('.quick-open-panel').getBoundingClientRect().top"


class QuickOpenPlace(DriverTestCase):
    def test_the_palette_sits_at_the_top_and_stays_as_its_results_shrink(self):
        write_vault(self.session.home, {f"笔记 {i}.md": f"# {i}\n" for i in range(12)}, last="笔记 0.md")
        driver = self.start().driver
        wait_status(driver, "笔记 0.md · 已全部保存", START_DEADLINE)
        ctrl(driver, "p")
        field = find(driver, ".quick-open-input")
        top = driver.execute_script(PANEL_TOP)
        self.assertAlmostEqual(top, driver.execute_script("return innerHeight * 0.12"), delta=1.5)
        save_screenshot(driver, self.session, "quick-open-all.png")
        field.send_keys("笔记 11")
        until(driver, "one match", "return document.querySelectorAll('.quick-open-item').length === 1")
        self.assertEqual(driver.execute_script(PANEL_TOP), top)
        field.send_keys("x")
        find(driver, ".quick-open-empty")
        self.assertEqual(driver.execute_script(PANEL_TOP), top)
        save_screenshot(driver, self.session, "quick-open-none.png")


# The pixels of a box of the screenshot (window coordinates), every second one.
def pixels(image, driver, box):
    scale = driver.execute_script("return window.devicePixelRatio || 1")
    left, top, width, height = (round(v * scale) for v in box)
    return [image.pixel(x, y) for y in range(top, top + height, 2) for x in range(left, left + width, 2)]


class Layout(DriverTestCase):
    NOTE = ("# 标题\n\n" + "".join(f"第 {i} 段。\n\n" for i in range(6)) + "## 小标题\n\n| 甲 | 乙 |\n| --- | --- |\n"
            "| 1 | 2 |\n\n" + "".join(f"后 {i} 段。\n\n" for i in range(40)))

    def test_the_assistants_bar_floats_in_a_band_of_its_own(self):
        write_vault(self.session.home, {"甲.md": self.NOTE}, last="甲.md")
        driver = self.start().driver
        wait_status(driver, "甲.md · 已全部保存", START_DEADLINE)
        for what in ("h2", "table"):
            with self.subTest(what):
                driver.execute_script(
                    "const p = document.querySelector('.tiptap-editor');"
                    "const e = document.querySelector(arguments[0] + ' ' + arguments[1]);"
                    "p.scrollTop += e.getBoundingClientRect().top - p.getBoundingClientRect().top - 4;", EDITOR, what)
                time.sleep(0.3)
                image = save_screenshot(driver, self.session, f"assistant-band-over-{what}.png")
                box = driver.execute_script(
                    "const bar = document.querySelector('.selection-ai-bar').getBoundingClientRect();"
                    "const text = document.querySelector(arguments[0]).getBoundingClientRect();"
                    "return [text.left, bar.top, bar.left - 32 - text.left, bar.height];", EDITOR)
                # Beside the bar (clear of its shadow), over the text's column, only the band's colour.
                seen = set(pixels(image, driver, box))
                self.assertEqual(len(seen), 1, f"the note shows beside the bar: {len(seen)} colours")

    def test_the_block_menu_floats_above_the_code_blocks_first_line_not_over_it(self):
        code = "```js\nlet first = 1;\nlet second = 2;\nlet third = 3;\n```\n\n"
        write_vault(self.session.home, {"代码.md": "".join(f"前 {i} 段。\n\n" for i in range(6)) + code + "后文\n"},
                    last="代码.md")
        driver = self.start().driver
        wait_status(driver, "代码.md · 已全部保存", START_DEADLINE)
        # Down by keys from the first paragraph to the code's second line.
        line_of_caret = (
            "const { $head } = document.querySelector(arguments[0]).editor.state.selection;"
            "if ($head.parent.type.name !== 'codeBlock') return -1;"
            "return $head.parent.textContent.slice(0, $head.parentOffset).split('\\n').length - 1;")
        for _ in range(12):
            if driver.execute_script(line_of_caret, EDITOR) == 1:
                break
            keys(driver, Keys.DOWN)
        self.assertEqual(driver.execute_script(line_of_caret, EDITOR), 1)
        for select in (False, True):
            if select:
                ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.DOWN).key_up(Keys.SHIFT).perform()
            place = wait_for("the block menu", lambda: driver.execute_script(
                "const m = document.querySelector('.block-bubble-menu'); const c = document.querySelector(arguments[0] + ' pre');"
                "if (!m || m.getClientRects().length === 0 || getComputedStyle(m).visibility === 'hidden') return null;"
                "const code = document.querySelector(arguments[0] + ' pre code');"
                "const r = document.createRange(); r.setStart(code, 0); r.setEnd(code, 1);"
                "return {menu: m.getBoundingClientRect().bottom, block: c.getBoundingClientRect().top,"
                " line: [...r.getClientRects()][0].top};", EDITOR))
            # 8 px above the block's first line, covering none of it.
            self.assertAlmostEqual(place["menu"], place["line"] - 8, delta=2, msg=place)
        save_screenshot(driver, self.session, "block-menu-above-code.png")

    def test_labels_glyphs_the_help_tip_and_the_scrollbar(self):
        write_vault(self.session.home, {"甲.md": self.NOTE, "分类/乙.md": "# 乙\n"}, last="甲.md")
        driver = self.start().driver
        wait_status(driver, "甲.md · 已全部保存", START_DEADLINE)

        # The note's scrollbar thumb: 8 pixels of the 12 its track takes.
        image = save_screenshot(driver, self.session, "scrollbar-thumb.png")
        track = driver.execute_script(
            "const p = document.querySelector('.tiptap-editor'); const r = p.getBoundingClientRect();"
            "return [r.right - 12, r.top + 20, 12, 1];")
        scale = driver.execute_script("return window.devicePixelRatio || 1")
        y = round(track[1] * scale)
        row = [image.pixel(x, y) for x in range(round(track[0] * scale), round((track[0] + 12) * scale))]
        background = row[0]
        self.assertEqual(sum(1 for p in row if p != background), round(8 * scale), row)

        # The help tip is not shown over its own tutorial; the tutorial's labels are one line.
        press(driver, find(driver, ".help-guide-btn"))
        find(driver, ".tutorial-dialog")
        time.sleep(0.4)
        self.assertEqual(driver.execute_script(
            "return getComputedStyle(document.getElementById('help-guide-tooltip')).visibility"), "hidden")
        lines = driver.execute_script(
            "return [...document.querySelectorAll('.tutorial-actions .btn')].map(b => {"
            "const r = document.createRange(); r.selectNodeContents(b);"
            "return [b.textContent, new Set([...r.getClientRects()].map(x => Math.round(x.top))).size]; })")
        self.assertEqual(lines, [["打开示例笔记", 1], ["知道了", 1]])
        widths = driver.execute_script(
            "return [...document.querySelectorAll('.tutorial-actions .btn')].map(b => b.offsetWidth)")
        self.assertEqual(widths[0], widths[1])
        save_screenshot(driver, self.session, "tutorial-buttons.png")
        press(driver, button(driver, "知道了"))
        absent(driver, ".tutorial-dialog")

        # The move targets are led by the tree's folder glyph, drawn as a shape.
        press(driver, tree_row(driver, "甲.md"))
        ActionChains(driver).key_down(Keys.CONTROL).click(tree_row(driver, "分类/乙.md")).key_up(Keys.CONTROL).perform()
        press(driver, button(driver, "移动", "file-tree-bulk-bar"))
        find(driver, ".bulk-move-item")
        glyphs = driver.execute_script(
            "return [...document.querySelectorAll('.bulk-move-item .file-context-menu-move-icon svg')]"
            ".map(s => [Math.round(s.getBoundingClientRect().width), Math.round(s.getBoundingClientRect().height)])")
        self.assertEqual(glyphs, [[14, 14], [14, 14]])
        save_screenshot(driver, self.session, "bulk-move-glyphs.png")
        keys(driver, Keys.ESCAPE)


class LongNoteStatus(DriverTestCase):
    def test_typing_in_a_long_note_shows_unsaved_changes_from_the_first_key(self):
        text = "\n\n".join(f"第 {i} 段：{'文字' * 30}" for i in range(600)) + "\n"
        write_vault(self.session.home, {"长文.md": text}, last="长文.md")
        driver = self.start().driver
        wait_status(driver, "长文.md · 已全部保存", START_DEADLINE)
        seen = []
        for key in "一二三四五六七八":
            keys(driver, key)
            seen.append(status(driver))
        self.assertEqual(set(seen), {"长文.md · 有未保存的更改"}, seen)
        ctrl(driver, "s")
        wait_status(driver, "长文.md · 已全部保存")


class FailedStart(DriverTestCase):
    def test_a_start_that_failed_before_the_listing_shows_the_empty_tree(self):
        missing = os.path.join(self.session.home, "不在了")
        config_dir = os.path.join(self.session.home, ".config", "com.velmora.inkforge")
        os.makedirs(config_dir, exist_ok=True)
        with open(os.path.join(config_dir, "config.json"), "w", encoding="utf-8") as handle:
            json.dump({"vault_path": missing, "last_opened_file": None, "recent_files": []}, handle)
        driver = self.start().driver
        error = wait_for("the start-up's failure", lambda: driver.find_elements(By.CSS_SELECTOR, ".sidebar-error"),
                         deadline=START_DEADLINE)[0]
        self.assertTrue(error.text)
        self.assertEqual(find(driver, ".sidebar-empty .placeholder-title").text, "暂无笔记")
        save_screenshot(driver, self.session, "failed-start-empty-tree.png")


if __name__ == "__main__":
    unittest.main()
