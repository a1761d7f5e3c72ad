"""Text that cannot be written where it belongs is never kept in memory only: a conflict whose
copy the disk refuses, a vault moved away, a deleted note the user chose not to save, each
then quit from the tray or by a termination signal. The text ends in the note, a copy beside
it or a recovery file in the program's own data folder whose full path the user was told;
the next start tells it again. Checked on disk and on screen, in real processes."""

import glob
import os
import signal
import subprocess
import sys
import tempfile
import unittest

from gi.repository import GLib

from driver_support import HERE, DriverTestCase, wait_for
from page import (absent, editor_text, find, press_button, read, request_close, type_at_end,
                  wait_status, window_ids, window_screenshot)

sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desktop_session as tray  # noqa: E402

APP_ID = "com.velmora.inkforge"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def dialog_title(driver):
    return driver.execute_script(
        "const t = document.querySelector('#disk-change-title'); return t ? t.textContent : null")


def peek(path):
    """The file's text, read without marking it read: the program tells of a recovery file
    until the user has opened it."""
    fd = os.open(path, os.O_RDONLY | os.O_NOATIME)
    try:
        return os.read(fd, 1 << 20).decode("utf-8")
    finally:
        os.close(fd)


def banner(driver):
    return driver.execute_script(
        "const b = document.querySelector('.editor-status-message'); return b ? b.textContent : ''")


class BusCalls:
    def __init__(self, bus):
        self.bus = bus

    def call(self, name, path, interface, method, parameters=None, reply_type=None):
        return self.bus.call_sync(name, path, interface, method, parameters,
                                  GLib.VariantType(reply_type) if reply_type else None,
                                  0, 10000, None).unpack()


class SmallDisk:
    """A tmpfs of its own for the vault (mounting needs root; elsewhere the test skips)."""

    def __init__(self, test, kilobytes=2048):
        self.root = tempfile.mkdtemp(prefix="inkforge-disk.")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={kilobytes}k", "tmpfs",
                                  self.root], capture_output=True, text=True)
        if mounted.returncode != 0:
            os.rmdir(self.root)
            test.skipTest(f"mounting a tmpfs was refused: {mounted.stderr.strip()}")
        test.addCleanup(self.unmount)

    def fill(self):
        with open(os.path.join(self.root, ".filler"), "wb") as handle:
            try:
                while True:
                    handle.write(b"\0" * 65536)
                    handle.flush()
            except OSError:
                pass
        with open(os.path.join(self.root, ".filler"), "ab", buffering=0) as handle:
            try:
                while True:
                    handle.write(b"\0")
            except OSError:
                pass

    def read_only(self):
        subprocess.run(["mount", "-o", "remount,ro", self.root], check=True)

    def unmount(self):
        subprocess.run(["umount", "-l", self.root], capture_output=True)
        os.rmdir(self.root)


class TextKept(DriverTestCase):
    def recovery_files(self):
        folder = os.path.join(self.session.home, ".local", "share", APP_ID, "recovery")
        return sorted(glob.glob(os.path.join(folder, "*.md")))

    def start_with(self, vault, name="周记.md", text="# 周记\n\n第一周。\n"):
        write(os.path.join(self.session.home, ".config", APP_ID, "config.json"),
              '{"vault_path": "%s", "last_opened_file": null, "recent_files": []}' % vault)
        write(os.path.join(vault, name), text)
        program = self.start()
        wait_status(program.driver, f"{name} · 已全部保存")
        return program

    def start_tray_host(self):
        record = os.path.join(self.session.root, "watcher.jsonl")
        self.session.spawn([sys.executable, os.path.join(HERE, "..", "support", "fake_watcher.py"),
                            self.session.address, record], name="watcher")
        wait_for("the tray host", lambda: self.session.name_has_owner(
            "org.kde.StatusNotifierWatcher"))
        return record

    def close_window(self, program):
        request_close(program.pid)
        try:
            wait_for("the window to hide", lambda: not window_ids(program.pid), deadline=15)
        except AssertionError:
            # As in the life-cycle test: on a loaded machine a close now and then goes
            # unanswered; a person presses the button again.
            print("the window stayed after a close; closing again", file=sys.stderr)
            request_close(program.pid)
            wait_for("the window to hide", lambda: not window_ids(program.pid))

    def quit_from_tray(self, record):
        tray.click(BusCalls(self.session.bus), tray.registered_item(record), "退出")

    def assert_told_at_next_start(self, path):
        program = self.start()
        wait_for("the recovery file's path", lambda: path in banner(program.driver))

    def test_a_conflict_the_disk_refuses_a_copy_of_keeps_the_text_for_recovery(self):
        program = None
        for situation in ("full", "read-only"):
            if program is not None:
                self.session.end_program(program)
            with self.subTest(situation):
                disk = SmallDisk(self)
                vault = os.path.join(disk.root, "笔记")
                program = self.start_with(vault)
                driver = program.driver
                type_at_end(driver, "我的字")
                wait_status(driver, "周记.md · 有未保存的更改")
                write(os.path.join(vault, "周记.md"), "# 周记\n\n别处改过。\n")
                wait_for("the question", lambda: dialog_title(driver) == "笔记已在其他程序中修改")
                disk.fill() if situation == "full" else disk.read_only()
                press_button(driver, "采用文件中的内容")
                wait_for("the file's text", lambda: "别处改过。" in editor_text(driver))
                absent(driver, "#disk-change-title")
                files = self.recovery_files()
                self.assertEqual(len(files), 1, files)
                self.assertIn("第一周。我的字", read(files[0]))
                self.assertTrue(os.path.basename(files[0]).startswith("周记（"), files[0])
                wait_for("the recovery file's path", lambda: files[0] in banner(driver))
                shots = os.environ.get("INKFORGE_SCREENSHOT_DIR")
                if shots:
                    os.makedirs(shots, exist_ok=True)
                    with open(os.path.join(shots, f"kept-for-recovery-{situation}.png"), "wb") as out:
                        out.write(window_screenshot(driver))
                self.assertEqual(read(os.path.join(vault, "周记.md")), "# 周记\n\n别处改过。\n")
                self.assertEqual(self.session.end_program(program), 0)
                os.remove(files[0])

    def test_a_conflict_on_a_note_whose_name_is_near_the_limit_keeps_the_copy_beside_it(self):
        # 77 characters of three bytes: with the label the copy's name would pass NAME_MAX.
        name = "长" * 77 + ".md"
        vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        program = self.start_with(vault, name=name)
        driver = program.driver
        type_at_end(driver, "我的字")
        write(os.path.join(vault, name), "# 周记\n\n别处改过。\n")
        wait_for("the question", lambda: dialog_title(driver) == "笔记已在其他程序中修改")
        press_button(driver, "采用文件中的内容")
        wait_for("the file's text", lambda: "别处改过。" in editor_text(driver))
        suffix = "…（未保存的修改）.md"
        copy = os.path.join(vault, "长" * ((255 - len(suffix.encode())) // 3) + suffix)
        self.assertIn("第一周。我的字", read(copy))
        self.assertLessEqual(len(os.path.basename(copy).encode()), 255)
        self.assertEqual(self.recovery_files(), [])

    def test_a_vault_moved_away_then_quit_twice_keeps_the_text_for_recovery(self):
        record = self.start_tray_host()
        vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        program = self.start_with(vault)
        driver = program.driver
        type_at_end(driver, "还在编辑器里")
        wait_status(driver, "周记.md · 有未保存的更改")
        os.rename(vault, vault + "-moved")
        wait_for("the notice", lambda: dialog_title(driver) == "笔记库文件夹已不存在")
        press_button(driver, "知道了")
        self.quit_from_tray(record)
        # The first quit waits for the user, with the window and the reason.
        wait_for("the reason", lambda: dialog_title(driver) == "笔记库文件夹已不存在")
        self.assertTrue(program.alive())
        self.quit_from_tray(record)
        self.assertEqual(program.wait_for_exit(), 0, program.output())
        files = self.recovery_files()
        self.assertEqual(len(files), 1, files)
        self.assertIn("第一周。还在编辑器里", peek(files[0]))
        self.assertFalse(os.path.exists(vault), "the vault folder was made again")
        self.assert_told_at_next_start(files[0])

    def test_a_deleted_note_not_saved_then_quit_shows_the_window_and_keeps_the_text(self):
        record = self.start_tray_host()
        program = None
        for how in ("tray", "signal"):
            if program is not None:
                self.session.end_program(program)
            with self.subTest(how):
                vault = os.path.join(self.session.home, "Documents", f"库-{how}")
                program = self.start_with(vault)
                driver = program.driver
                note = os.path.join(vault, "周记.md")
                type_at_end(driver, "删除前写的")
                wait_status(driver, "周记.md · 有未保存的更改")
                os.remove(note)
                wait_for("the notice", lambda: dialog_title(driver) == "笔记文件已不在原处")
                press_button(driver, "暂不保存")
                absent(driver, "#disk-change-title")
                copy = os.path.join(vault, "周记（未保存的修改）.md")
                if how == "tray":
                    # Closed first: the quit comes while the window is hidden.
                    self.close_window(program)
                    self.quit_from_tray(record)
                    wait_for("the window shown", lambda: window_ids(program.pid))
                    wait_for("the reason", lambda: dialog_title(driver) == "笔记文件已不在原处")
                    self.assertTrue(program.alive())
                    self.quit_from_tray(record)
                else:
                    os.kill(program.pid, signal.SIGTERM)
                self.assertEqual(program.wait_for_exit(), 0, program.output())
                self.assertIn("第一周。删除前写的", read(copy))
                self.assertFalse(os.path.exists(note), "the note was written again unasked")


if __name__ == "__main__":
    unittest.main()
