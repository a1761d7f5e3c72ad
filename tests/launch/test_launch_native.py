"""The shipped program's single instance, window life cycle and tray item, observed from
outside: X windows, exit statuses and the session bus."""

import os
import time
import unittest

from desktop_session import (APP_ID, TITLE, SessionTestCase, click, item_properties,
                             menu_entries, output, png_size, quit_from_tray, registered_item,
                             secondary_activate, wait_for)


class SecondLaunch(SessionTestCase):
    def make_notes(self, folder, *names):
        path = os.path.join(self.session.root, folder)
        os.makedirs(path, exist_ok=True)
        for name in names:
            with open(os.path.join(path, name), "w", encoding="utf-8") as note:
                note.write(f"# {name}\n")
        return path

    def test_hands_markdown_over_ends_with_zero_and_brings_the_hidden_window_back(self):
        self.session.start_watcher()
        app = self.start_instance(cwd=self.make_notes("first"))
        self.hide_by_closing(app)
        elsewhere = self.make_notes("second", "b.md", "c.md")

        status = self.session.run_second_launch("b.md", "c.md", cwd=elsewhere)

        self.assertEqual(status, 0)
        wait_for("the window to come back", lambda: self.session.is_viewable(app.pid))
        self.assertIsNone(app.poll())
        self.assertEqual(self.terminate(app), 0)

    def test_without_markdown_ends_with_zero_and_changes_nothing_when_a_tray_exists(self):
        record = self.session.start_watcher()
        app = self.start_instance()
        registered_item(record)
        self.hide_by_closing(app)
        notes = self.make_notes("plain", "notes.txt", "-x.md")

        for arguments in ((), ("notes.txt", "-x.md", "--help"), ("https://example.com/a.md",)):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.session.run_second_launch(*arguments, cwd=notes), 0)
        # The hand-over has been handled once the second launch has ended; a round trip to
        # the instance's main loop (its tray menu answers there) lets any reaction land.
        menu_entries(self.session, registered_item(record))
        time.sleep(1.0)
        self.assertTrue(self.session.is_hidden(app.pid), "the window was shown")
        self.assertIsNone(app.poll())

    def test_without_a_tray_host_a_bare_second_launch_shows_the_window(self):
        app = self.start_instance()
        self.hide_by_closing(app)

        self.assertEqual(self.session.run_second_launch(), 0)

        wait_for("the window to come back", lambda: self.session.is_viewable(app.pid))

    def test_the_second_process_needs_no_display(self):
        # It hands over before any window could exist: without an X display it still ends
        # with 0, and the running instance shows its window.
        app = self.start_instance()
        self.hide_by_closing(app)
        del self.session.env["DISPLAY"]
        second = self.session.launch(os.path.join(self.session.root, "x.md"))
        self.assertEqual(second.wait(timeout=60), 0, output(second))
        wait_for("the window to come back", lambda: self.session.is_viewable(app.pid))


class WindowLifeCycle(SessionTestCase):
    def test_a_close_request_hides_the_window_and_the_program_lives_on(self):
        app = self.start_instance()
        for _ in range(2):
            self.hide_by_closing(app)
            self.assertTrue(self.session.name_has_owner(APP_ID))
            self.assertEqual(self.session.run_second_launch(
                os.path.join(self.session.root, "missing.md")), 0)
            wait_for("the window to come back", lambda: self.session.is_viewable(app.pid))

    def test_a_termination_signal_ends_the_program_with_zero(self):
        app = self.start_instance()
        self.assertEqual(self.terminate(app), 0)
        wait_for("the single-instance name to be released",
                 lambda: not self.session.name_has_owner(APP_ID))


class TrayItem(SessionTestCase):
    def test_registers_with_the_tray_host_with_title_icon_and_menu(self):
        record = self.session.start_watcher()
        app = self.start_instance()
        item = registered_item(record)

        props = item_properties(self.session, item)
        self.assertEqual(props["Title"], TITLE)
        self.assertEqual(props["Status"], "Active")
        icon = os.path.join(props["IconThemePath"], props["IconName"] + ".png")
        self.assertEqual(png_size(icon), (32, 32))
        self.assertEqual(os.stat(icon).st_mode & 0o077, 0, "the icon is private")
        self.assertEqual(
            [(label, kind) for _, label, kind in menu_entries(self.session, item)],
            [("显示窗口", "standard"), ("", "separator"), ("退出", "standard")])
        self.assertIsNone(app.poll())

    def test_the_show_entry_brings_the_hidden_window_back(self):
        record = self.session.start_watcher()
        app = self.start_instance()
        item = registered_item(record)
        self.hide_by_closing(app)

        click(self.session, item, "显示窗口")

        wait_for("the window to come back", lambda: self.session.is_viewable(app.pid))

    def test_the_middle_button_shows_the_hidden_window(self):
        record = self.session.start_watcher()
        app = self.start_instance()
        item = registered_item(record)
        self.hide_by_closing(app)

        # What a host sends for a middle click on the icon.
        secondary_activate(self.session, item)

        wait_for("the window to come back", lambda: self.session.is_viewable(app.pid))

    def test_the_quit_entry_asks_the_page_which_ends_the_program_with_zero(self):
        # "退出" only sends "app://prepare-exit"; the program ends because the page heard it
        # and called exit_app (no signal is sent here).
        record = self.session.start_watcher()
        app = self.start_instance()
        item = registered_item(record)

        self.assertEqual(quit_from_tray(self.session, app, item), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
