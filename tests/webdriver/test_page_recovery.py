"""A page that falls over while it shows a note comes back without it: its web process killed
(as a crash or the system's memory killer does) or stopped answering, the window loads the page
again in a new one, and no start opens that note by itself until the user does; each says
which note it left closed. (The driver's session ends with the page's process: what the page
shows is read in the next start's session.)"""

import os
import signal
import subprocess
import unittest

from driver_support import DriverTestCase, wait_for
from page import press, status, tree_row, wait_status


def failed(name):
    return f"笔记「{name}」上次没能显示出来（页面出错或没有响应），这次没有自动打开它"


# What the page keeps while a note is being shown; still there when the page starts again,
# the showing never finished.
MARK_SHOWING = "localStorage.setItem('inkforge-opening-note', arguments[0]);"


def web_processes(pid):
    """The web processes the program started (the driver's launcher is the program's parent)."""
    listing = subprocess.run(["ps", "-eo", "pid=,ppid=,comm="], capture_output=True, text=True,
                             check=True).stdout
    rows = [line.split(None, 2) for line in listing.splitlines()]
    return [int(child) for child, parent, name in rows
            if int(parent) == pid and name.startswith("WebKitWebProces")]


def error_line(driver):
    return driver.execute_script(
        "const line = document.querySelector('.sidebar-error'); return line && line.textContent;")


class PageRecovery(DriverTestCase):
    def setUp(self):
        super().setUp()
        self.vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        os.makedirs(self.vault)
        for name in ("甲.md", "乙.md"):
            with open(os.path.join(self.vault, name), "w", encoding="utf-8") as handle:
                handle.write(f"# {name}\n\n正文。\n")

    def shown_note(self, driver):
        """The note the start opened (the tree's first), marked as still being shown."""
        wait_for("a note to show", lambda: (status(driver) or "").endswith(" · 已全部保存"))
        name = status(driver).split(" · ")[0]
        driver.execute_script(MARK_SHOWING, os.path.join(self.vault, name))
        return name

    def come_back_without(self, driver, name):
        wait_for("the page to say which note it left closed",
                 lambda: error_line(driver) == failed(name), deadline=60)
        self.assertEqual(driver.execute_script(
            "return document.querySelectorAll('[data-tree-kind=file]').length"), 2)
        self.assertNotIn(name, status(driver) or "")

    def loaded_again(self, program, before):
        wait_for("the page loaded again in a new process",
                 lambda: set(web_processes(program.pid)) - set(before), deadline=60)
        self.assertTrue(program.alive(), program.output())
        self.assertEqual(self.session.end_program(program), 0, program.output())

    def test_a_killed_page_comes_back_without_the_note_it_was_showing(self):
        program = self.start()
        name = self.shown_note(program.driver)
        processes = web_processes(program.pid)
        self.assertTrue(processes, "no web process found")
        for process in processes:
            os.kill(process, signal.SIGKILL)
        self.loaded_again(program, processes)

        again = self.start()
        self.come_back_without(again.driver, name)
        self.session.end_program(again)
        # Until the user opens it, no start does; once it has shown, it opens again as before.
        third = self.start().driver
        self.come_back_without(third, name)
        press(third, tree_row(third, name))
        wait_status(third, f"{name} · 已全部保存")

    def test_a_page_that_stops_answering_is_loaded_again_without_the_note(self):
        program = self.start()
        name = self.shown_note(program.driver)
        processes = web_processes(program.pid)
        program.driver.execute_script("setTimeout(() => { for (;;) {} }, 200);")
        self.loaded_again(program, processes)
        self.come_back_without(self.start().driver, name)


if __name__ == "__main__":
    unittest.main()
