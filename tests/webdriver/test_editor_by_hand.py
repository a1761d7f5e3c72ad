"""The editor and the dialogs as a person uses them, in the shipped program: italics drawn
slanted, the first key after a start or an open landing in the note, the caret's line kept in
the pane (diagrams, code blocks, key moves), the diagram toolbar shown for the keyboard, the
delete confirmation showing what Enter does (only the arrows choose it) with Tab kept in the dialog, and no empty-vault text
before the listing. Screenshots go to the build folder."""

import os
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from driver_support import DriverTestCase, START_DEADLINE, wait_for
from page import (EDITOR, absent, button, ctrl, editor_text, find, keys, press, tree_row, until,
                  wait_status, window_screenshot)
import png
from test_screenshots import ink


def write_vault(home, files, last=None):
    vault = os.path.join(home, "Documents", "Scrivlet")
    for relative, text in files.items():
        path = os.path.join(vault, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
    if last:
        config_dir = os.path.join(home, ".config", "com.velmora.inkforge")
        os.makedirs(config_dir, exist_ok=True)
        with open(os.path.join(config_dir, "config.json"), "w", encoding="utf-8") as handle:
            handle.write('{"vault_path": "%s", "last_opened_file": "%s", "recent_files": []}'
                         % (vault, os.path.join(vault, last)))
    return vault


def screenshot_folder(session):
    folder = os.environ.get("INKFORGE_SCREENSHOT_DIR") or os.path.join(session.root, "screenshots")
    os.makedirs(folder, exist_ok=True)
    return folder


def save_screenshot(driver, session, name):
    data = window_screenshot(driver)
    with open(os.path.join(screenshot_folder(session), name), "wb") as handle:
        handle.write(data)
    return png.decode(data)


# Where the caret's line is, against the pane and what floats over it (window coordinates).
CARET_PLACE = """
const editor = document.querySelector(arguments[0]).editor;
const pane = document.querySelector('.tiptap-editor');
const box = (element) => {
  if (!element || element.getClientRects().length === 0) return null;
  if (getComputedStyle(element).visibility === 'hidden') return null;
  const rect = element.getBoundingClientRect();
  return {top: rect.top, bottom: rect.bottom};
};
const caret = editor.view.coordsAtPos(editor.state.selection.head, 1);
const rect = pane.getBoundingClientRect();
return {
  caret: {top: caret.top, bottom: caret.bottom},
  pane: {top: rect.top, bottom: rect.top + pane.clientHeight},
  bar: box(document.querySelector('.selection-ai-bar')),
  menu: box(document.querySelector('.block-bubble-menu')),
  focused: editor.view.hasFocus(),
};
"""

MARGIN = 8

PUT_CARET_IN_CODE = """
const editor = document.querySelector(arguments[0]).editor;
let start = null;
editor.state.doc.descendants((node, pos) => {
  if (start === null && node.type.name === 'codeBlock') start = pos + 1;
  return start === null;
});
editor.view.focus();
editor.view.dispatch(editor.state.tr.setSelection(editor.state.selection.constructor.near(editor.state.doc.resolve(start))));
const [code, pane] = [document.querySelector(arguments[0] + ' pre code'), document.querySelector('.tiptap-editor')];
pane.scrollTop += code.getBoundingClientRect().top - pane.getBoundingClientRect().top - 4;
"""


class CaretCase(DriverTestCase):
    def caret_place(self, driver):
        return driver.execute_script(CARET_PLACE, EDITOR)

    def assert_caret_in_pane(self, driver, what):
        """The caret's line lies inside the pane a margin from its edges, and under no bar or
        menu floating over it."""
        def placed():
            place = self.caret_place(driver)
            caret, pane = place["caret"], place["pane"]
            inside = caret["top"] >= pane["top"] + MARGIN and caret["bottom"] <= pane["bottom"] - MARGIN
            free = all(cover is None or cover["bottom"] <= caret["top"] or cover["top"] >= caret["bottom"]
                       for cover in (place["bar"], place["menu"]))
            return place if inside and free and place["focused"] else None
        try:
            return wait_for(f"the caret's line in view ({what})", placed)
        except AssertionError:
            self.fail(f"{what}: the caret's line is out of view or covered: {self.caret_place(driver)}")


# Each paragraph's text box, in screenshot pixels, a little wider for a slanted last glyph.
TEXT_BOXES = """
const scale = window.devicePixelRatio || 1;
return [...document.querySelectorAll(arguments[0] + ' > p')].map((p) => {
  const range = document.createRange();
  range.selectNodeContents(p);
  const r = range.getBoundingClientRect();
  return [r.left * scale - 2, r.top * scale, r.width * scale + 6, r.height * scale].map(Math.round);
});
"""


class Italics(DriverTestCase):
    def test_italic_text_is_drawn_slanted_latin_and_chinese(self):
        write_vault(self.session.home, {"斜体.md": "slanted\n\n*slanted*\n\n斜体字\n\n*斜体字*\n"},
                    last="斜体.md")
        driver = self.start().driver
        wait_status(driver, "斜体.md · 已全部保存", START_DEADLINE)
        wait_for("the fonts", lambda: driver.execute_script("return document.fonts.status === 'loaded'"))
        faces = driver.execute_script(
            "return [...document.fonts].filter(f => f.status === 'loaded')"
            ".map(f => `${f.family} ${f.style} ${f.weight}`)")
        self.assertIn("Inter italic 400", faces)
        self.assertEqual(driver.execute_script(
            f"const s = getComputedStyle(document.querySelector('{EDITOR} em'));"
            "return [s.fontStyle, s.fontSynthesis]"), ["italic", "style"])
        # The same words upright and in italics, drawn from the same left edge: their ink
        # differs only when the italics are really slanted.
        image = save_screenshot(driver, self.session, "italics.png")
        boxes = driver.execute_script(TEXT_BOXES, EDITOR)
        for upright, slanted, words in ((0, 1, "slanted"), (2, 3, "斜体字")):
            with self.subTest(words):
                plain, italic = ink(image, boxes[upright]), ink(image, boxes[slanted])
                self.assertGreater(len(plain), 20)
                self.assertGreater(len(plain ^ italic), 0.3 * len(plain), f"{words} is drawn upright")


class FirstKey(DriverTestCase):
    def test_the_first_key_after_a_start_and_after_quick_open_lands_in_the_note(self):
        vault = write_vault(self.session.home, {
            "周记.md": "# 周记\n\n第一周。\n",
            "计划.md": "- [ ] 买牛奶\n",
        }, last="周记.md")
        driver = self.start().driver
        wait_status(driver, "周记.md · 已全部保存", START_DEADLINE)
        # No click: the keys go wherever the focus is.
        keys(driver, "新")
        until(driver, "the key in the note's first block",
              f"return document.querySelector('{EDITOR}').firstElementChild.textContent === '新周记'")
        wait_status(driver, "周记.md · 有未保存的更改")
        ctrl(driver, "s")
        wait_status(driver, "周记.md · 已全部保存")
        with open(os.path.join(vault, "周记.md"), encoding="utf-8") as handle:
            self.assertTrue(handle.read().startswith("# 新周记\n"))

        ctrl(driver, "p")
        find(driver, ".quick-open-input").send_keys("计划")
        press(driver, find(driver, ".quick-open-item"))
        wait_status(driver, "计划.md · 已全部保存")
        keys(driver, "先")
        until(driver, "the key in the task's text",
              f"return document.querySelector('{EDITOR} li > div').textContent === '先买牛奶'")


class CaretInPane(CaretCase):
    LONG = "".join(f"第 {i} 段，一些文字。\n\n" for i in range(60))

    def test_a_diagram_inserted_at_the_end_and_typed_in_keeps_the_caret_in_view(self):
        write_vault(self.session.home, {"长文.md": self.LONG}, last="长文.md")
        driver = self.start().driver
        wait_status(driver, "长文.md · 已全部保存", START_DEADLINE)
        editor = find(driver, EDITOR)
        editor.send_keys(Keys.CONTROL, Keys.END)
        self.assert_caret_in_pane(driver, "at the end")
        keys(driver, Keys.ENTER, "/流程图")
        until(driver, "the slash menu", "return document.querySelector('.slash-menu-item.active')")
        keys(driver, Keys.ENTER)
        find(driver, f"{EDITOR} .mermaid-block .mermaid-preview svg")
        time.sleep(0.5)
        self.assert_caret_in_pane(driver, "after the diagram was inserted and drawn")
        save_screenshot(driver, self.session, "caret-diagram-inserted.png")

        keys(driver, Keys.END)
        for number in range(3, 8):
            keys(driver, Keys.ENTER, f"    N{number - 1} --> N{number}[第{number}步]")
            until(driver, f"step {number} drawn",
                  f"return [...document.querySelectorAll('{EDITOR} .mermaid-preview svg')]"
                  f".some(svg => svg.textContent.includes('第{number}步'))")
            time.sleep(0.3)
            self.assert_caret_in_pane(driver, f"after line {number} was typed and drawn")
        save_screenshot(driver, self.session, "caret-diagram-typed.png")

    def test_typing_and_key_moves_keep_the_caret_clear_of_the_bars_and_menus(self):
        code = "```js\nlet first = 1;\nlet second = 2;\n```\n\n"
        head = "".join(f"前文 {i}。\n\n" for i in range(20))
        write_vault(self.session.home, {"代码.md": head + code + self.LONG},
                    last="代码.md")
        driver = self.start().driver
        wait_status(driver, "代码.md · 已全部保存", START_DEADLINE)
        # The caret at the start of the code block, whose first line is then scrolled to the very
        # top of the pane, under the assistant's bar.
        driver.execute_script(PUT_CARET_IN_CODE, EDITOR)
        until(driver, "the caret in the code block",
              f"return document.querySelector('{EDITOR} pre code').contains(getSelection().focusNode)")
        keys(driver, "x")
        place = self.assert_caret_in_pane(driver, "typing in a code block's first line at the top")
        self.assertIsNotNone(place["menu"], "the block menu is shown")
        save_screenshot(driver, self.session, "caret-code-block-top.png")

        # Key moves down past the pane's lower edge, and back up past its upper edge.
        for _ in range(40):
            keys(driver, Keys.DOWN)
            self.assert_caret_in_pane(driver, "moving down by keys")
        for _ in range(40):
            keys(driver, Keys.UP)
            self.assert_caret_in_pane(driver, "moving up by keys")


class DiagramToolbar(DriverTestCase):
    SHOWN = ("const bar = document.querySelector('.mermaid-block-toolbar'); const s = getComputedStyle(bar);"
             "return [s.opacity, s.pointerEvents]")

    def test_the_toolbar_shows_while_the_caret_is_in_the_source(self):
        write_vault(self.session.home, {
            "图.md": "前面的话\n\n```mermaid\ngraph TD\n    A[开始] --> B[结束]\n```\n\n后面的话\n"},
            last="图.md")
        driver = self.start().driver
        wait_status(driver, "图.md · 已全部保存", START_DEADLINE)
        find(driver, f"{EDITOR} .mermaid-preview svg")
        self.assertEqual(driver.execute_script(self.SHOWN), ["0", "none"])
        # Into the source by keys from the line before; the pointer rests on the sidebar.
        ActionChains(driver).move_to_element(find(driver, ".sidebar-brand-block")).perform()
        keys(driver, Keys.DOWN)
        until(driver, "the caret in the source",
              f"return document.querySelector('{EDITOR} .mermaid-block code').contains(getSelection().focusNode)")
        wait_for("the toolbar shown", lambda: driver.execute_script(self.SHOWN) == ["1", "auto"])
        save_screenshot(driver, self.session, "diagram-toolbar-keyboard.png")
        # It takes clicks: 转为正文 turns the diagram into text.
        press(driver, button(driver, "转为正文", "mermaid-block-toolbar"))
        absent(driver, f"{EDITOR} .mermaid-block")
        self.assertIn("graph TD", editor_text(driver))

    def test_the_toolbar_hides_once_the_caret_leaves(self):
        write_vault(self.session.home, {"图.md": "```mermaid\ngraph TD\n    A --> B\n```\n\n后面的话\n"},
                    last="图.md")
        driver = self.start().driver
        wait_status(driver, "图.md · 已全部保存", START_DEADLINE)
        ActionChains(driver).move_to_element(find(driver, ".sidebar-brand-block")).perform()
        # The note opens with the caret at the start of its first text block: the source.
        wait_for("the toolbar shown", lambda: driver.execute_script(self.SHOWN) == ["1", "auto"])
        ctrl(driver, Keys.END)
        wait_for("the toolbar hidden", lambda: driver.execute_script(self.SHOWN) == ["0", "none"])


class DeleteDialog(DriverTestCase):
    FOCUS_IN_DIALOG = ("const a = document.activeElement;"
                       "return !!a && !!a.closest('[aria-modal=\"true\"]')")

    def open_delete(self, driver):
        ActionChains(driver).context_click(tree_row(driver, "乙.md")).perform()
        press(driver, button(driver, "删除笔记"))
        return find(driver, ".confirm-delete-panel")

    def button_box(self, driver, text):
        return driver.execute_script(
            "const b = [...document.querySelectorAll('.confirm-delete-panel .btn')]"
            ".find(b => b.textContent === arguments[0]); const r = b.getBoundingClientRect();"
            "const s = window.devicePixelRatio || 1;"
            "return [r.left * s - 8, r.top * s - 8, r.width * s + 16, r.height * s + 16].map(Math.round)",
            text)

    def look(self, driver, name, text):
        image = save_screenshot(driver, self.session, name)
        box = self.button_box(driver, text)
        return [image.pixel(x, y) for y in range(box[1], box[1] + box[3], 2)
                for x in range(box[0], box[0] + box[2], 2)]

    def test_the_chosen_button_shows_in_both_themes_and_tab_stays_in_the_dialog(self):
        vault = write_vault(self.session.home, {"甲.md": "# 甲\n", "乙.md": "# 乙\n"}, last="甲.md")
        driver = self.start().driver
        wait_status(driver, "甲.md · 已全部保存", START_DEADLINE)
        themes = []
        for _ in range(2):
            if themes:
                press(driver, find(driver, 'button[title^="切换为"]'))
            theme = wait_for("the theme", lambda: driver.execute_script(
                "const t = document.documentElement.dataset.theme; return t !== arguments[0] && t",
                themes[-1] if themes else None))
            themes.append(theme)
            with self.subTest(theme):
                self.open_delete(driver)
                chosen = "return [...document.querySelectorAll('.confirm-delete-panel [data-chosen]')].map(b => b.textContent)"
                self.assertEqual(driver.execute_script(chosen), ["取消"])
                before = self.look(driver, f"delete-cancel-chosen-{theme}.png", "删除")
                keys(driver, Keys.ARROW_RIGHT)
                self.assertEqual(driver.execute_script(chosen), ["删除"])
                time.sleep(0.3)
                after = self.look(driver, f"delete-delete-chosen-{theme}.png", "删除")
                changed = sum(1 for a, b in zip(before, after) if sum(abs(x - y) for x, y in zip(a, b)) > 60)
                self.assertGreater(changed, 0.15 * len(before), "删除 looks the same chosen or not")

                # Back to 取消 by the arrow; Tab and Shift+Tab move the focus inside the dialog,
                # and only the arrows choose what Enter does.
                keys(driver, Keys.ARROW_LEFT)
                focused = set()
                for key in [Keys.TAB] * 5 + [Keys.SHIFT + Keys.TAB] * 5:
                    if key == Keys.TAB:
                        keys(driver, Keys.TAB)
                    else:
                        ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
                    self.assertTrue(driver.execute_script(self.FOCUS_IN_DIALOG), "Tab left the dialog")
                    self.assertEqual(driver.execute_script(chosen), ["取消"])
                    focused.add(driver.execute_script("return document.activeElement.textContent"))
                self.assertEqual(focused, {"取消", "删除"})
                # Tab onto 删除, then Enter: closes without deleting.
                while driver.execute_script("return document.activeElement.textContent") != "删除":
                    keys(driver, Keys.TAB)
                save_screenshot(driver, self.session, f"delete-tab-on-delete-{theme}.png")
                keys(driver, Keys.ENTER)
                absent(driver, ".confirm-delete-panel")
                self.assertTrue(os.path.exists(os.path.join(vault, "乙.md")))
        self.assertEqual(sorted(themes), ["dark", "light"])

    def test_tab_stays_in_the_new_note_dialog(self):
        write_vault(self.session.home, {"甲.md": "# 甲\n"}, last="甲.md")
        driver = self.start().driver
        wait_status(driver, "甲.md · 已全部保存", START_DEADLINE)
        ctrl(driver, "n")
        find(driver, ".modal-input-group input")
        seen = set()
        for _ in range(6):
            keys(driver, Keys.TAB)
            self.assertTrue(driver.execute_script(self.FOCUS_IN_DIALOG), "Tab left the dialog")
            seen.add(driver.execute_script("return document.activeElement.textContent || document.activeElement.tagName"))
        self.assertEqual(seen, {"INPUT", "取消", "创建"})


class ListKeys(DriverTestCase):
    IN_EDITOR = f"return document.activeElement === document.querySelector('{EDITOR}')"

    def shift_tab(self, driver):
        ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()

    def test_shift_tab_and_tab_keep_the_focus_and_move_list_items(self):
        vault = write_vault(self.session.home, {"列表.md": "正文\n\n- 甲\n  - 乙\n"}, last="列表.md")
        driver = self.start().driver
        wait_status(driver, "列表.md · 已全部保存", START_DEADLINE)
        note = os.path.join(vault, "列表.md")
        # In a paragraph Shift+Tab does nothing, and the focus stays in the note.
        self.shift_tab(driver)
        self.assertTrue(driver.execute_script(self.IN_EDITOR), "Shift+Tab took the focus out of the note")
        keys(driver, Keys.DOWN, Keys.DOWN)
        until(driver, "the caret in the nested item",
              f"return document.querySelector('{EDITOR} li li').contains(getSelection().focusNode)")
        for lift, text in ((True, "正文\n\n- 甲\n- 乙"), (False, "正文\n\n- 甲\n  - 乙")):
            with self.subTest(text):
                if lift:
                    self.shift_tab(driver)
                else:
                    keys(driver, Keys.TAB)
                self.assertTrue(driver.execute_script(self.IN_EDITOR), "the key took the focus out of the note")
                ctrl(driver, "s")
                wait_for("the note written", lambda: open(note, encoding="utf-8").read().rstrip("\n") == text)


class NoEmptyStateAtStart(DriverTestCase):
    def test_the_empty_vault_text_never_shows_for_a_vault_of_notes(self):
        files = {f"分类 {i % 20:02d}/笔记 {i:04d}.md": f"# 笔记 {i}\n" for i in range(1500)}
        files["最后.md"] = "# 最后\n"
        write_vault(self.session.home, files, last="最后.md")
        program = self.session.start_program()
        driver = program.driver
        self.assertIsNotNone(driver, program.output())
        seen = []

        def tree_shown():
            state = driver.execute_script(
                "return [!!document.querySelector('.sidebar-empty'), !!document.querySelector('[data-tree-row]')]")
            seen.append(state[0])
            return state[1]
        wait_for("the tree", tree_shown, deadline=START_DEADLINE, interval=0.02)
        self.assertNotIn(True, seen, "the empty vault's text was shown before the tree")


if __name__ == "__main__":
    unittest.main()
