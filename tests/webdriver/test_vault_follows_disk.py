"""The page follows what other programs do in the vault while the window is open: the open
note renamed or moved within the vault is followed (path, tree, recent files), with its
unsaved text; notes and categories created, renamed or removed show in the tree. Each change
is made by another process; the files on disk are checked after each."""

import json
import os
import subprocess
import unittest

from selenium.webdriver.common.keys import Keys

from driver_support import DriverTestCase, wait_for
from page import (EDITOR, editor_text, find, read, tree_rows, type_at_end, wait_file,
                  wait_status)

APP_ID = "com.velmora.inkforge"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def dialog_title(driver):
    return driver.execute_script(
        "const t = document.querySelector('#disk-change-title'); return t ? t.textContent : null")


def banner(driver):
    return driver.execute_script(
        "const b = document.querySelector('.editor-status-message'); return b ? b.textContent : ''")


def other_program(*command):
    """A change made by another process, as a file manager or a sync tool makes it."""
    subprocess.run(command, check=True, timeout=30)


class VaultFollowsDisk(DriverTestCase):
    def setUp(self):
        super().setUp()
        self.vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        self.note = os.path.join(self.vault, "周记.md")
        write(self.note, "# 周记\n\n第一周。\n")
        # Listed after the note, which therefore opens first.
        write(os.path.join(self.vault, "札记", "旧文.md"), "# 旧文\n")

    def config(self):
        with open(os.path.join(self.session.home, ".config", APP_ID, "config.json"),
                  encoding="utf-8") as handle:
            return json.load(handle)

    def test_the_open_note_moved_within_the_vault_is_followed_with_its_text(self):
        driver = self.start().driver
        wait_status(driver, "周记.md · 已全部保存")
        cases = [
            ("renamed in its folder", "周记-改名.md"),
            ("moved to a category", "分类/周记-改名.md"),
            ("its category renamed", "新分类/周记-改名.md"),
        ]
        current = self.note
        for n, (what, relative) in enumerate(cases):
            with self.subTest(what):
                type_at_end(driver, f"第{n}次")
                wait_status(driver, f"{os.path.relpath(current, self.vault)} · 有未保存的更改")
                target = os.path.join(self.vault, relative)
                if what == "its category renamed":
                    other_program("mv", os.path.dirname(current), os.path.dirname(target))
                else:
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    other_program("mv", current, target)
                wait_status(driver, f"{relative} · 有未保存的更改")
                self.assertIn(f"笔记已被其他程序移到「{relative}」", banner(driver))
                self.assertIsNone(dialog_title(driver))
                wait_for("the tree", lambda: ("file", relative) in tree_rows(driver))
                find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
                wait_file(target, lambda text: f"第{n}次" in text, what="the note at its new place")
                wait_status(driver, f"{relative} · 已全部保存")
                self.assertFalse(os.path.exists(current), "the note was written again at its old place")
                wait_for("the configuration", lambda: self.config()["last_opened_file"] == target)
                self.assertNotIn(current, self.config()["recent_files"])
                current = target

    def test_a_note_moved_out_of_the_vault_is_put_to_the_user(self):
        driver = self.start().driver
        wait_status(driver, "周记.md · 已全部保存")
        type_at_end(driver, "移走前写的")
        outside = os.path.join(self.session.home, "别处.md")
        other_program("mv", self.note, outside)
        wait_for("the notice", lambda: dialog_title(driver) == "笔记文件已不在原处")
        self.assertIn("移走前写的", editor_text(driver))
        self.assertFalse(os.path.exists(self.note))
        self.assertEqual(read(outside), "# 周记\n\n第一周。\n")

    def test_the_tree_shows_what_other_programs_create_rename_and_remove(self):
        driver = self.start().driver
        wait_status(driver, "周记.md · 已全部保存")
        steps = [
            ("a note created", ["sh", "-c", f"printf '# 新\\n' > '{self.vault}/同步来的.md'"],
             [("file", "同步来的.md")], []),
            ("a category with a note", ["sh", "-c", f"mkdir -p '{self.vault}/同步/深' && "
                                        f"printf x > '{self.vault}/同步/深/远.md'"],
             [("folder", "同步"), ("folder", "同步/深"), ("file", "同步/深/远.md")], []),
            ("a note renamed", ["mv", f"{self.vault}/同步来的.md", f"{self.vault}/改名了.md"],
             [("file", "改名了.md")], [("file", "同步来的.md")]),
            ("a category removed", ["rm", "-r", f"{self.vault}/同步"],
             [], [("folder", "同步"), ("file", "同步/深/远.md")]),
            ("files the listing does not show", ["sh", "-c", f"mkdir -p '{self.vault}/.git' && "
                                                 f"printf x > '{self.vault}/.git/x.md' && "
                                                 f"printf x > '{self.vault}/说明.txt'"],
             [], [("file", ".git/x.md"), ("file", "说明.txt")]),
        ]
        for what, command, shown, gone in steps:
            with self.subTest(what):
                other_program(*command)
                wait_for(f"the tree after {what}", lambda: all(
                    row in tree_rows(driver) for row in shown) and not any(
                    row in tree_rows(driver) for row in gone))
        # The open note stays open and untouched; the order file keeps the new notes.
        wait_status(driver, "周记.md · 已全部保存")
        self.assertEqual(read(self.note), "# 周记\n\n第一周。\n")


if __name__ == "__main__":
    unittest.main()
