"""A note the user did not change is never written: opening it, Ctrl+S and quitting (the
tray's "退出", or SIGTERM as a logout sends it) leave another program's file byte for byte as
it was, however far it is from the form the editor writes."""

import os
import sys
import unittest

from selenium.webdriver.common.keys import Keys

from driver_support import HERE, DriverTestCase, wait_for
from page import EDITOR, editor_text, find, wait_status
import test_life_cycle as life

sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop_session as tray  # noqa: E402

# Each line is one the editor writes otherwise: setext headings, a footnote and its text, a
# reference link and its definition, "*" bullets, "1)" items, "__" for bold, and no final
# line break.
FOREIGN = ("外来的笔记\n"
           "==========\n"
           "\n"
           "正文里有脚注[^1]，还有一个[引用链接][站点]。\n"
           "\n"
           "小节\n"
           "----\n"
           "\n"
           "* 第一项\n"
           "* 第二项\n"
           "\n"
           "1) 甲\n"
           "2) 乙\n"
           "\n"
           "__粗体__ 与 _斜体_\n"
           "\n"
           "[^1]: 脚注的文字。\n"
           "\n"
           "[站点]: https://example.com/ \"示例\"").encode("utf-8")


class UnchangedNote(DriverTestCase):
    start_tray_host = life.LifeCycle.start_tray_host

    def check_left_as_it_was(self, quit):
        vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        os.makedirs(vault)
        note = os.path.join(vault, "外来.md")
        with open(note, "wb") as handle:
            handle.write(FOREIGN)
        before = os.stat(note)
        record = self.start_tray_host()
        program = self.start()
        driver = program.driver
        wait_status(driver, "外来.md · 已全部保存")
        wait_for("the note's text", lambda: "第二项" in editor_text(driver))
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_status(driver, "外来.md · 已全部保存")
        self.assertEqual(quit(program, record), 0, program.output())
        with open(note, "rb") as handle:
            self.assertEqual(handle.read(), FOREIGN)
        after = os.stat(note)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns),
                         "the note was written again")

    def test_ctrl_s_and_the_trays_quit(self):
        def by_tray(program, record):
            tray.click(life.BusCalls(self.session.bus), tray.registered_item(record), "退出")
            return program.wait_for_exit()
        self.check_left_as_it_was(by_tray)

    def test_ctrl_s_and_sigterm(self):
        self.check_left_as_it_was(lambda program, _record: self.session.end_program(program))


if __name__ == "__main__":
    unittest.main()
