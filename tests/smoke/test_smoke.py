"""Smoke tests of the shipped program in a real window: started with a fresh home on a private
session bus, looked at only from outside."""

import os
import signal
import time
import unittest

from desktop_session import (APP_ID, START_DEADLINE, SessionTestCase, command_name,
                             descendants, exists, exit_status, exported_item, output,
                             quit_from_tray, wait_for)


class SmokeTest(SessionTestCase):
    def shown_window(self, program):
        windows = wait_for("the window", lambda: self.session.viewable_windows(program.pid),
                           START_DEADLINE)
        self.assertEqual(len(windows), 1, f"{len(windows)} windows shown")
        return windows[0]

    def test_window_opens_with_its_title_and_limits_and_close_hides_it(self):
        program = self.session.launch()
        window = self.shown_window(program)

        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (1200, 800))
        hints = window.get_wm_normal_hints()
        self.assertEqual((hints.min_width, hints.min_height), (800, 500))

        self.hide_by_closing(program)
        # Hidden, not closed: the process lives on and the window still exists.
        time.sleep(0.5)
        self.assertIsNone(program.poll(), "closing the window ended the program")
        self.assertTrue(exists(window), "closing the window destroyed it")

        self.assertEqual(self.terminate(program), 0)

    def test_second_launch_hands_over_and_ends_with_zero(self):
        first = self.session.launch()
        self.shown_window(first)

        # Without an X display: a second instance that tried to open a window would fail.
        no_display = {k: v for k, v in self.session.env.items() if k != "DISPLAY"}
        second = self.session.launch(env=no_display)
        self.assertEqual(exit_status(second), 0, output(second))
        self.assertEqual(len(self.session.viewable_windows(first.pid)), 1)

        self.hide_by_closing(first)
        note = self.session.write("handed.md", "# handed over\n")
        third = self.session.launch(note, env=no_display)
        self.assertEqual(exit_status(third), 0, output(third))
        # The running instance brings its window back for the handed-over file.
        wait_for("the window to be shown again", lambda: self.session.is_viewable(first.pid))
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.session.viewable_windows(first.pid)), 1)

        self.assertEqual(self.terminate(first), 0)

    def test_page_answers_prepare_exit_with_exit_app(self):
        # The tray's quit only sends "app://prepare-exit" to the page; the process ends only if
        # the page heard it through the bridge and called exit_app back.
        program = self.session.launch()
        self.shown_window(program)
        item = exported_item(self.session, program.pid)

        self.assertEqual(quit_from_tray(self.session, program, item), 0)

    def test_page_boot_creates_the_configuration_folder(self):
        # The page's boot begins with load_config, which creates the configuration folder.
        program = self.session.launch()
        self.shown_window(program)
        folder = os.path.join(self.session.env["XDG_CONFIG_HOME"], APP_ID)
        wait_for(folder, lambda: os.path.isdir(folder), START_DEADLINE)
        config = os.path.join(folder, "config.json")
        wait_for(config, lambda: os.path.isfile(config), START_DEADLINE)
        self.assertEqual(self.terminate(program), 0)

    def test_termination_signal_ends_the_program_with_zero(self):
        program = self.session.launch()
        self.shown_window(program)
        # With the page's exit_app or, failing that, after the shell's grace period.
        self.assertEqual(self.terminate(program), 0)

    def test_termination_signal_ends_the_program_when_the_page_cannot_answer(self):
        program = self.session.launch()
        self.shown_window(program)
        # Freeze the page: its web process stops, so "app://prepare-exit" goes unanswered.
        web = wait_for("the web process", lambda: [
            pid for pid in descendants(program.pid) if command_name(pid).startswith("WebKitWebProc")
        ])
        for pid in web:
            os.kill(pid, signal.SIGSTOP)
        self.addCleanup(lambda: [self._kill_quietly(pid) for pid in web])
        # The shell's grace period ends it by itself.
        self.assertEqual(self.terminate(program), 0)

    @staticmethod
    def _kill_quietly(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    unittest.main()
