"""The open note changed, deleted or moved by another program while the window is open: the
page notices at once, reloads a clean note, asks when both sides changed, and never writes
over or recreates a file behind the user's back. Checked on disk and on screen."""

import os
import shutil
import tempfile
import threading
import time

from selenium.webdriver.common.keys import Keys

from driver_support import DriverTestCase, wait_for
from page import (EDITOR, absent, editor_text, find, keys, press, press_button, read, tree_row,
                  type_at_end, wait_file, wait_status, window_screenshot)


def vault_of(home):
    return os.path.join(home, "Documents", "Scrivlet")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def dialog_title(driver):
    return driver.execute_script(
        "const t = document.querySelector('#disk-change-title'); return t ? t.textContent : null")


class ChangesOnDisk(DriverTestCase):
    def setUp(self):
        super().setUp()
        self.vault = vault_of(self.session.home)
        self.note = os.path.join(self.vault, "周记.md")
        write(self.note, "# 周记\n\n第一周。\n")

    def start_on_note(self):
        driver = self.start().driver
        wait_status(driver, "周记.md · 已全部保存")
        return driver

    def test_a_clean_note_rewritten_outside_is_reloaded(self):
        driver = self.start_on_note()
        # As another editor saves: a new file renamed over the note.
        write(self.note + ".tmp", "# 周记\n\n另一个程序写的。\n")
        os.rename(self.note + ".tmp", self.note)
        wait_for("the reloaded text", lambda: "另一个程序写的。" in editor_text(driver))
        wait_status(driver, "周记.md · 已全部保存")
        find(driver, ".editor-status-banner")
        # The user goes on from the reloaded text; the other program's text is not lost.
        type_at_end(driver, "接着写")
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_file(self.note, lambda text: "另一个程序写的。接着写" in text, what="the saved note")
        wait_status(driver, "周记.md · 已全部保存")

    def test_a_reloaded_long_note_keeps_its_scroll_and_caret(self):
        paragraphs = [f"第{n}段，一些文字。" for n in range(1, 201)]
        write(self.note, "# 周记\n\n" + "\n\n".join(paragraphs) + "\n")
        driver = self.start_on_note()
        # The caret in a paragraph near the middle, scrolled into view.
        driver.execute_script(
            "const p = [...document.querySelectorAll('.ProseMirror > p')][100];"
            "p.scrollIntoView({block: 'center'});"
            "const range = document.createRange(); range.setStart(p.firstChild, 2);"
            "range.collapse(true); getSelection().removeAllRanges(); getSelection().addRange(range);")
        time.sleep(0.3)
        before = driver.execute_script("return document.querySelector('.tiptap-editor').scrollTop")
        self.assertGreater(before, 1000)
        paragraphs[0] = "第1段，另一个程序改了这里。"
        write(self.note + ".tmp", "# 周记\n\n" + "\n\n".join(paragraphs) + "\n")
        os.rename(self.note + ".tmp", self.note)
        wait_for("the reloaded text", lambda: "另一个程序改了这里" in editor_text(driver))
        wait_for("the scroll kept", lambda: abs(driver.execute_script(
            "return document.querySelector('.tiptap-editor').scrollTop") - before) < 200)
        caret = driver.execute_script(
            "const n = getSelection().focusNode; const p = n && (n.nodeType === 1 ? n : n.parentElement)"
            ".closest('.ProseMirror > p'); return p ? p.textContent : null")
        self.assertIsNotNone(caret)
        self.assertRegex(caret, r"^第(9[0-9]|10[0-9]|11[0-9])段")

    def test_both_changed_the_user_keeps_theirs_and_the_other_text_is_a_copy(self):
        driver = self.start_on_note()
        type_at_end(driver, "我的字")
        wait_status(driver, "周记.md · 有未保存的更改")
        write(self.note, "# 周记\n\n别处改过，长了一些。\n")
        wait_for("the question", lambda: dialog_title(driver) == "笔记已在其他程序中修改")
        self.assertNotIn("已全部保存", find(driver, ".toolbar-status").text)
        folder = os.environ.get("INKFORGE_SCREENSHOT_DIR")
        if folder:
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "changed-on-disk.png"), "wb") as handle:
                handle.write(window_screenshot(driver))
        # Ctrl+S meanwhile writes nothing over the other program's text.
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        time.sleep(0.5)
        self.assertEqual(read(self.note), "# 周记\n\n别处改过，长了一些。\n")

        press_button(driver, "保留我的修改")
        copy = os.path.join(self.vault, "周记（其他程序的版本）.md")
        wait_file(self.note, lambda text: "第一周。我的字" in text, what="the user's text")
        self.assertEqual(read(copy), "# 周记\n\n别处改过，长了一些。\n")
        wait_status(driver, "周记.md · 已全部保存")

    def test_a_program_writing_while_the_note_is_saved_is_kept_beside_it(self):
        driver = self.start_on_note()
        type_at_end(driver, "我的字")
        wait_status(driver, "周记.md · 有未保存的更改")
        # Another program renames its text over the note the moment the save's new file
        # appears beside it: after the version was checked, before the new file is in place.
        theirs = "# 周记\n\n保存的同时别处写的。\n"
        write(self.note + ".other", theirs)
        prefix = ".周记.md.tmp-"
        done = threading.Event()

        def write_during_the_save():
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                if any(name.startswith(prefix) for name in os.listdir(self.vault)):
                    os.rename(self.note + ".other", self.note)
                    break
            done.set()

        writer = threading.Thread(target=write_during_the_save)
        writer.start()
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        writer.join()
        self.assertFalse(os.path.exists(self.note + ".other"), "the save was not caught")
        copy = os.path.join(self.vault, "周记（其他程序的版本）.md")
        wait_file(copy, lambda text: text == theirs, what="the other program's text as a copy")
        wait_file(self.note, lambda text: "第一周。我的字" in text, what="the user's text")
        wait_status(driver, "周记.md · 已全部保存")
        banner = find(driver, ".editor-status-banner").text
        self.assertIn("保存时其他程序也改了这篇笔记；它的版本已另存为「周记（其他程序的版本）.md」", banner)
        wait_for("the copy in the tree", lambda: tree_row(driver, "周记（其他程序的版本）.md"))
        folder = os.environ.get("INKFORGE_SCREENSHOT_DIR")
        if folder:
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "written-during-the-save.png"), "wb") as handle:
                handle.write(window_screenshot(driver))

    def test_the_question_takes_the_keyboard_from_the_editor(self):
        driver = self.start_on_note()
        type_at_end(driver, "我的字")
        write(self.note, "# 周记\n\n别处改过。\n")
        wait_for("the question", lambda: dialog_title(driver) == "笔记已在其他程序中修改")
        # Typed on by a user who has not looked up yet: nothing reaches the note behind.
        keys(driver, "还在打字", Keys.ENTER)
        time.sleep(0.3)
        self.assertNotIn("还在打字", editor_text(driver))
        self.assertEqual(dialog_title(driver), "笔记已在其他程序中修改")
        # Tab reaches the first choice, Enter takes it.
        keys(driver, Keys.TAB, Keys.ENTER)
        copy = os.path.join(self.vault, "周记（未保存的修改）.md")
        wait_file(copy, lambda text: "第一周。我的字" in text, what="the user's text as a copy")
        wait_for("the file's text", lambda: "别处改过。" in editor_text(driver))
        self.assertEqual(read(self.note), "# 周记\n\n别处改过。\n")
        wait_status(driver, "周记.md · 已全部保存")

    def test_a_note_deleted_outside_is_never_recreated_silently(self):
        driver = self.start_on_note()
        type_at_end(driver, "删除前写的")
        os.remove(self.note)
        wait_for("the notice", lambda: dialog_title(driver) == "笔记文件已不在原处")
        press_button(driver, "暂不保存")
        absent(driver, "#disk-change-title")
        wait_status(driver, "周记.md · 笔记文件已被其他程序删除或移走，未保存")
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_for("the question again", lambda: dialog_title(driver) == "笔记文件已不在原处")
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.note), "the note was written again unasked")
        self.assertIn("删除前写的", editor_text(driver))

        press_button(driver, "写回原位置")
        wait_file(self.note, lambda text: "第一周。删除前写的" in text, what="the note written back")
        wait_status(driver, "周记.md · 已全部保存")

    def test_a_vault_folder_moved_away_is_not_made_again(self):
        driver = self.start_on_note()
        type_at_end(driver, "还在编辑器里")
        moved = self.vault + "-moved"
        os.rename(self.vault, moved)
        wait_for("the notice", lambda: dialog_title(driver) == "笔记库文件夹已不存在")
        press_button(driver, "知道了")
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.vault), "the vault folder was made again")
        self.assertIn("还在编辑器里", editor_text(driver))
        self.assertNotIn("已全部保存", find(driver, ".toolbar-status").text)


class ChangesToAnImportsSource(DriverTestCase):
    def test_a_source_changed_while_its_note_was_not_open_is_taken_in_and_kept(self):
        vault = vault_of(self.session.home)
        write(os.path.join(vault, "周记.md"), "# 周记\n")
        # Another file system than the vault: the import is a copy, not a second name.
        folder = tempfile.mkdtemp(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        self.addCleanup(shutil.rmtree, folder, True)
        source = os.path.join(folder, "外部笔记.md")
        write(source, "# 外部笔记\n\n第一版。\n")
        driver = self.start(source).driver
        wait_status(driver, "外部笔记.md · 已全部保存")
        press(driver, tree_row(driver, "周记.md"))
        wait_status(driver, "周记.md · 已全部保存")
        with open(source, "a", encoding="utf-8") as handle:
            handle.write("另一个编辑器这期间加的。\n")
        press(driver, tree_row(driver, "外部笔记.md"))
        wait_for("the source's text", lambda: "另一个编辑器这期间加的。" in editor_text(driver))
        type_at_end(driver, "接着写")
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_file(source, lambda text: "另一个编辑器这期间加的。接着写" in text, what="the source")
        wait_status(driver, "外部笔记.md · 已全部保存")
