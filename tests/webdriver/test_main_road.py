"""The main road in the shipped program, in WebKitGTK: first start, writing every construct,
saving, the note dialogs, a drag in the tree, quick open, rename, delete and autosave. Effects
are checked on disk and on screen."""

import json
import os
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from driver_support import DriverTestCase, wait_for
from page import (EDITOR, absent, choose, drag, find, name_dialog, press, press_button, read,
                  replace_text, reveal, tree_row, tree_rows, type_at_end, type_into, until,
                  wait_file, wait_status)


def vault_of(home):
    return os.path.join(home, "Documents", "Scrivlet")


def write_files(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)


class FirstStart(DriverTestCase):
    def test_first_start_shows_inbox_and_ctrl_s_writes_what_was_typed(self):
        driver = self.start().driver
        wait_status(driver, "inbox.md · 已全部保存")
        inbox = os.path.join(vault_of(self.session.home), "inbox.md")
        self.assertTrue(os.path.isfile(inbox))
        self.assertIn(("file", "inbox.md"), tree_rows(driver))

        # Marks typed as a writer types them; the editor's input rules turn them into
        # a heading, bold, a task item and a formula.
        type_at_end(driver, Keys.ENTER, "# 周计划", Keys.ENTER,
                    "今天写中文，这是 **重点** 之后", Keys.ENTER,
                    "[ ] 买牛奶", Keys.ENTER, Keys.ENTER,
                    "质能 $$E=mc^2$$ 公式", Keys.ENTER, "/")
        wait_status(driver, "inbox.md · 有未保存的更改")
        table = wait_for("the slash menu's table item", lambda: [
            item for item in driver.find_elements(By.CSS_SELECTOR, ".slash-menu-item")
            if item.find_element(By.CSS_SELECTOR, ".slash-menu-item-title").text == "表格"])[0]
        press(driver, table)
        absent(driver, ".slash-menu")
        cell = find(driver, f"{EDITOR} table th p")
        until(driver, "the caret in the table's first cell",
              "return getSelection().focusNode && arguments[0].contains(getSelection().focusNode)",
              cell)
        type_into(find(driver, EDITOR), "名称")
        until(driver, "the typed cell", "return arguments[0].textContent === '名称'", cell)

        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_file(inbox, lambda text: "名称" in text, what="the saved note")
        wait_status(driver, "inbox.md · 已全部保存")
        text = read(inbox)
        for expected in ("\n# 周计划\n", "今天写中文，这是 **重点** 之后", "- [ ] 买牛奶",
                         "质能 $E=mc^2$ 公式", "| 名称 |", "| --- | --- | --- |"):
            self.assertIn(expected, text)
        self.assertNotIn("/", text.replace("| --- |", ""), "the slash was left in the note")
        # The constructs are what the editor shows, not the typed marks; formulas are
        # typeset once they are near the viewport.
        until(driver, "the formula typeset", f"return document.querySelector('{EDITOR} .katex')")
        self.assertEqual(driver.execute_script(
            f"const e = document.querySelector('{EDITOR}');"
            "const texts = (css) => [...e.querySelectorAll(css)].map(n => n.textContent.trim());"
            "return [texts('h1').includes('周计划'), texts('strong'),"
            " e.querySelectorAll('input[type=checkbox]').length, e.querySelectorAll('.katex').length,"
            " e.querySelectorAll('table tr').length]"),
            [True, ["重点"], 1, 1, 3])


class TreeVault(DriverTestCase):
    FILES = {"周记.md": "# 周记\n\n第一周。\n", "项目/计划.md": "# 计划\n\n步骤。\n",
             "草稿.md": "# 草稿\n"}

    def setUp(self):
        super().setUp()
        self.vault = vault_of(self.session.home)
        write_files(self.vault, self.FILES)

    def start_on_first_note(self):
        driver = self.start().driver
        wait_status(driver, "周记.md · 已全部保存")
        return driver


class NoteDialogsAndDrag(TreeVault):
    def order_agrees_with_screen(self, driver):
        """Every folder's list in the order file is the order of its rows on screen."""
        with open(os.path.join(self.vault, ".inkforge-order.json"), encoding="utf-8") as handle:
            order = json.load(handle)["order"]
        rows = [relative for _, relative in tree_rows(driver)]
        self.assertIn("工作", order)
        self.assertIn("会议记录.md", order["工作"])
        for folder, names in order.items():
            prefix = f"{folder}/" if folder else ""
            shown = [row[len(prefix):] for row in rows
                     if row.startswith(prefix) and "/" not in row[len(prefix):]]
            listed = [name for name in names if name in shown]
            self.assertEqual(listed, [name for name in shown if name in listed], folder)

    def test_dialogs_create_a_note_and_a_category_and_a_drag_moves_the_note(self):
        driver = self.start_on_first_note()
        press_button(driver, "新建笔记（Ctrl+N）")
        name_dialog(driver, "会议记录")
        wait_file(os.path.join(self.vault, "会议记录.md"), what="the new note")
        wait_status(driver, "会议记录.md · 已全部保存")
        press_button(driver, "新建分类")
        name_dialog(driver, "工作")
        tree_row(driver, "工作")
        wait_for("the new category on disk",
                 lambda: os.path.isdir(os.path.join(self.vault, "工作")))

        handle = find(driver, '[data-tree-relative="会议记录.md"] .file-tree-drag-handle')
        drag(driver, reveal(driver, handle), reveal(driver, tree_row(driver, "工作")))
        tree_row(driver, "工作/会议记录.md")
        wait_file(os.path.join(self.vault, "工作", "会议记录.md"), what="the moved note")
        self.assertFalse(os.path.exists(os.path.join(self.vault, "会议记录.md")))
        wait_for("the order file to list the moved note", lambda: "会议记录.md" in json.load(
            open(os.path.join(self.vault, ".inkforge-order.json"), encoding="utf-8"))
            ["order"].get("工作", []))
        self.order_agrees_with_screen(driver)


class QuickOpenRenameDelete(TreeVault):
    def test_quick_open_rename_and_delete_change_the_disk(self):
        driver = self.start_on_first_note()
        find(driver, EDITOR).send_keys(Keys.CONTROL, "p")
        field = find(driver, ".quick-open-input")
        type_into(field, "计")
        wait_for("the one match", lambda: driver.execute_script(
            "return [...document.querySelectorAll('.quick-open-item')].map(i => i.textContent.trim())")
            == ["项目/计划.md"])
        press(driver, find(driver, ".quick-open-item"))
        wait_status(driver, "项目/计划.md · 已全部保存")
        absent(driver, ".quick-open-panel")

        # ASCII names after a secondary click: once WebKitGTK's driver has simulated one, it
        # delivers characters outside the keyboard map as keys without text.
        ActionChains(driver).context_click(tree_row(driver, "项目/计划.md")).perform()
        press_button(driver, "重命名")
        name_dialog(driver, "roadmap")
        wait_file(os.path.join(self.vault, "项目", "roadmap.md"), lambda text: "步骤。" in text,
                  what="the renamed note")
        self.assertFalse(os.path.exists(os.path.join(self.vault, "项目", "计划.md")))
        tree_row(driver, "项目/roadmap.md")
        wait_status(driver, "项目/roadmap.md · 已全部保存")

        ActionChains(driver).context_click(tree_row(driver, "草稿.md")).perform()
        press_button(driver, "删除笔记")
        press(driver, find(driver, ".modal-actions .btn-danger"))
        absent(driver, '[data-tree-relative="草稿.md"]')
        wait_for("the note gone from the disk",
                 lambda: not os.path.exists(os.path.join(self.vault, "草稿.md")))
        self.assertTrue(os.path.exists(os.path.join(self.vault, "周记.md")))
        self.assertTrue(os.path.exists(os.path.join(self.vault, "项目", "roadmap.md")))


class Autosave(TreeVault):
    # Saving the settings also saves the assistant's (its key is removed when none is given),
    # which needs the Secret Service a desktop has.
    keyring = True

    def test_the_autosave_interval_from_the_settings_writes_without_ctrl_s(self):
        driver = self.start_on_first_note()
        press_button(driver, "设置")
        choose(driver, "#settings-autosave", "-1")
        replace_text(driver, find(driver, "#settings-autosave-custom"), "5")
        press_button(driver, "保存", within="modal-actions")
        absent(driver, "#settings-autosave")

        note = os.path.join(self.vault, "周记.md")
        # The interval runs from the first change, which cannot come before the typing
        # starts; typing itself may take seconds on a busy machine.
        started = time.monotonic()
        type_at_end(driver, "自动保存")
        wait_status(driver, "周记.md · 有未保存的更改")
        self.assertNotIn("自动保存", read(note))
        wait_file(note, lambda text: "第一周。自动保存" in text, what="the autosaved note")
        self.assertGreaterEqual(time.monotonic() - started, 4.5, "written before the interval")
        wait_status(driver, "周记.md · 已全部保存")


# The paragraph drawn at the middle of the pane: its number, or None where nothing is drawn.
MIDDLE_PARAGRAPH = """
const box = document.querySelector('.tiptap-editor').getBoundingClientRect();
for (let dy = 0; dy < box.height / 2; dy += 8) {
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2 + dy);
  const block = hit && hit.closest('.ProseMirror > p');
  const number = block && /^第 (\\d+) 段/.exec(block.textContent);
  if (number) return Number(number[1]);
}
return null;
"""


class LongNote(DriverTestCase):
    """A note far longer than the page keeps drawn: the text in view is drawn wherever the
    pane is scrolled, and what is typed there is saved into the whole note."""

    @staticmethod
    def line(i):
        if i % 3 == 0:
            return f"## 小节 {i}"
        return f"第 {i} 段：{'文字' * 40}" if i % 3 == 1 else f"- 条目 {i}"

    def test_the_text_in_view_is_drawn_and_typing_there_is_saved(self):
        text = "\n\n".join(self.line(i) for i in range(1500)) + "\n"
        note = os.path.join(vault_of(self.session.home), "长文.md")
        write_files(vault_of(self.session.home), {"长文.md": text})
        driver = self.start().driver
        wait_status(driver, "长文.md · 已全部保存")
        # A run of blocks standing in is one element in the page.
        until(driver, "blocks far from the view standing in",
              f"const root = document.querySelector('{EDITOR}');"
              f"return root !== null && root.children.length < 400"
              f" && root.querySelector(':scope > .block-stand-in') !== null")
        driver.execute_script("const p = document.querySelector('.tiptap-editor');"
                              "p.scrollTop = p.scrollHeight / 2;")
        number = wait_for("the text in view drawn", lambda: driver.execute_script(MIDDLE_PARAGRAPH))
        self.assertGreater(number, 300)
        paragraph = wait_for("the paragraph in view", lambda: [
            element for element in driver.find_elements(By.CSS_SELECTOR, f"{EDITOR} > p")
            if element.text.startswith(f"第 {number} 段：")])[0]
        press(driver, paragraph)
        type_into(find(driver, EDITOR), Keys.END, "补上")
        wait_status(driver, "长文.md · 有未保存的更改")
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_status(driver, "长文.md · 已全部保存")
        own = f"第 {number} 段：{'文字' * 40}"
        # The note is written in its canonical form, which ends with one line feed.
        self.assertEqual(read(note), text.replace(own + "\n", own + "补上\n").rstrip("\n") + "\n")


if __name__ == "__main__":
    unittest.main()
