"""Links of every scheme in a note, in the shipped program's WebKitGTK window: clicking one the
opener does not allow follows nothing and runs nothing, and saving keeps every link as written."""

import os
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from driver_support import DriverTestCase, wait_for
from page import EDITOR, find, read, type_at_end, wait_file, wait_status, window_ids

LINKS = [
    "[run](javascript:window.__ran=1)",
    "[vb](vbscript:msgbox\\(1\\))",
    "[page](data:text/html,x)",
    "[repo](ssh://git@example.com/x.git)",
    "[hosts](file:///etc/hosts)",
    "<irc://foo.bar:2233/baz>",
]


class NoteLinks(DriverTestCase):
    def test_a_click_on_a_link_the_opener_refuses_does_nothing_and_the_note_keeps_it(self):
        vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        os.makedirs(vault, exist_ok=True)
        note = os.path.join(vault, "链接.md")
        with open(note, "w", encoding="utf-8") as handle:
            handle.write("# 链接\n\n" + "\n\n".join(LINKS) + "\n")
        program = self.start()
        driver = program.driver
        wait_status(driver, "链接.md · 已全部保存")
        before = driver.current_url
        links = wait_for("the note's links", lambda: driver.find_elements(By.CSS_SELECTOR, f"{EDITOR} a"))
        self.assertEqual(len(links), len(LINKS))
        self.assertEqual([link.get_attribute("href") for link in links], [None] * len(LINKS))
        for link in links:
            link.click()
            ActionChains(driver).key_down(Keys.CONTROL).click(link).key_up(Keys.CONTROL).perform()
        self.assertIsNone(driver.execute_script("return window.__ran"))
        self.assertEqual(driver.current_url, before)
        self.assertEqual(len(window_ids(program.pid)), 1)

        type_at_end(driver, Keys.ENTER, "完")
        wait_status(driver, "链接.md · 有未保存的更改")
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_file(note, lambda text: text.endswith("完\n"), what="the saved note")
        saved = read(note)
        for link in LINKS:
            self.assertIn(link, saved)


if __name__ == "__main__":
    unittest.main()
