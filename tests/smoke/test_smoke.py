"""Smoke tests of the shipped program in a real window: started with a fresh home on a private
session bus, looked at only from outside."""

import os
import signal
import subprocess
import sys
import time
import unittest

from smoke_support import (APP_ID, DEADLINE, Desktop, START_DEADLINE, click_tray_entry,
                           command_name, descendants, exit_status, send_signal, tray_item,
                           wait_for)

PROGRAM = os.environ.get("INKFORGE_PROGRAM", "")
# The built page (its scripts tell which commands the page calls at boot).


class SmokeTest(unittest.TestCase):
    def setUp(self):
        if not os.access(PROGRAM, os.X_OK):
            self.fail(f"INKFORGE_PROGRAM does not name the built program: {PROGRAM!r}")
        self.desktop = Desktop(PROGRAM)
        self.addCleanup(self.desktop.close)

    def test_window_opens_with_its_title_and_limits_and_close_hides_it(self):
        program = self.desktop.start()
        window = self.desktop.main_window(program)

        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (1200, 800))
        hints = window.get_wm_normal_hints()
        self.assertEqual((hints.min_width, hints.min_height), (800, 500))

        self.desktop.request_close(window)
        wait_for("the window to be hidden", lambda: not self.desktop.is_mapped(window))
        # Hidden, not closed: the process lives on and the window still exists.
        time.sleep(0.5)
        self.assertIsNone(program.poll(), "closing the window ended the program")
        self.assertTrue(self.desktop.exists(window), "closing the window destroyed it")

        send_signal(program)
        self.assertEqual(exit_status(program), 0)

    def test_second_launch_hands_over_and_ends_with_zero(self):
        first = self.desktop.start()
        window = self.desktop.main_window(first)

        # Without an X display: a second instance that tried to open a window would fail.
        no_display = {k: v for k, v in self.desktop.env.items() if k != "DISPLAY"}
        second = self.desktop.start(env=no_display)
        self.assertEqual(exit_status(second), 0, self.desktop.stderr_of(1))
        self.assertEqual(len(self.desktop.windows_of(first.pid)), 1)

        self.desktop.request_close(window)
        wait_for("the window to be hidden", lambda: not self.desktop.is_mapped(window))
        note = os.path.join(self.desktop.root, "handed.md")
        with open(note, "w", encoding="utf-8") as handle:
            handle.write("# handed over\n")
        third = self.desktop.start(note, env=no_display)
        self.assertEqual(exit_status(third), 0, self.desktop.stderr_of(2))
        # The running instance brings its window back for the handed-over file.
        wait_for("the window to be shown again", lambda: self.desktop.is_mapped(window))
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.desktop.windows_of(first.pid)), 1)

        send_signal(first)
        self.assertEqual(exit_status(first), 0)

    def test_page_answers_prepare_exit_with_exit_app(self):
        # The tray's quit only sends "app://prepare-exit" to the page; the process ends only if
        # the page heard it through the bridge and called exit_app back.
        program = self.desktop.start()
        self.desktop.main_window(program)
        item = tray_item(self.desktop, program)

        def ended():
            if program.poll() is not None:
                return True
            # Until the page has subscribed, the event has no listener; choosing quit again
            # is harmless.
            click_tray_entry(self.desktop, item, "退出")
            try:
                program.wait(timeout=2)
                return True
            except subprocess.TimeoutExpired:
                return False

        wait_for("the page to call exit_app", ended, START_DEADLINE, 0)
        self.assertEqual(program.returncode, 0)

    def test_page_boot_creates_the_configuration_folder(self):
        # The page's boot begins with load_config, which creates the configuration folder.
        program = self.desktop.start()
        self.desktop.main_window(program)
        folder = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], APP_ID)
        wait_for(folder, lambda: os.path.isdir(folder), START_DEADLINE)
        config = os.path.join(folder, "config.json")
        wait_for(config, lambda: os.path.isfile(config), START_DEADLINE)
        send_signal(program)
        self.assertEqual(exit_status(program), 0)

    def test_termination_signal_ends_the_program_with_zero(self):
        program = self.desktop.start()
        self.desktop.main_window(program)
        send_signal(program)
        # With the page's exit_app or, failing that, after the shell's grace period.
        self.assertEqual(exit_status(program), 0)

    def test_termination_signal_ends_the_program_when_the_page_cannot_answer(self):
        program = self.desktop.start()
        self.desktop.main_window(program)
        # Freeze the page: its web process stops, so "app://prepare-exit" goes unanswered.
        web = wait_for("the web process", lambda: [
            pid for pid in descendants(program.pid) if command_name(pid).startswith("WebKitWebProc")
        ])
        for pid in web:
            os.kill(pid, signal.SIGSTOP)
        self.addCleanup(lambda: [self._kill_quietly(pid) for pid in web])
        send_signal(program)
        # The shell's grace period ends it by itself.
        self.assertEqual(exit_status(program), 0)

    @staticmethod
    def _kill_quietly(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    unittest.main()
