"""The note changed on both sides, on a disk that is full: "保留我的修改" cannot write, and the
page says why (the disk's own reason), not only that the file changed; Ctrl+S keeps saying
so, and the typed text stays in the editor. The vault lies on a small tmpfs of the test's own,
mounted as root; where mounting is refused the test is skipped and says why."""

import errno
import json
import os
import subprocess
import unittest

from driver_support import DriverTestCase, wait_for
from page import ctrl, editor_text, press_button, type_at_end, wait_status

REASON = "No space left on device"


def error_line(driver):
    return driver.execute_script(
        "const e = document.querySelector('.sidebar-error'); return e ? e.textContent : null")


def dialog_title(driver):
    return driver.execute_script(
        "const t = document.querySelector('#disk-change-title'); return t ? t.textContent : null")


def use_up_space(root):
    fd = os.open(os.path.join(root, ".filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for size in (4096, 1):
            try:
                while os.write(fd, b"\0" * size) > 0:
                    pass
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
    finally:
        os.close(fd)


def use_up_inodes(root):
    folder = os.path.join(root, ".inodes")
    os.mkdir(folder)
    try:
        for number in range(100000):
            open(os.path.join(folder, str(number)), "w").close()
    except OSError as error:
        if error.errno != errno.ENOSPC:
            raise


class FullDiskChoice(DriverTestCase):
    def mount_small_disk(self):
        disk = os.path.join(self.session.root, "disk")
        os.mkdir(disk)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1024k,nr_inodes=64,mode=0755",
                               "tmpfs", disk], capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest(f"mounting a tmpfs was refused: {done.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", disk], capture_output=True)
        return disk

    def test_no_space_left(self):
        self.check_keep_mine_on_a_full_disk(use_up_space)

    def test_no_inode_left(self):
        self.check_keep_mine_on_a_full_disk(use_up_inodes)

    def check_keep_mine_on_a_full_disk(self, use_up):
        disk = self.mount_small_disk()
        vault = os.path.join(disk, "笔记库")
        os.mkdir(vault)
        note = os.path.join(vault, "周记.md")
        with open(note, "w", encoding="utf-8") as handle:
            handle.write("# 周记\n\n第一周。\n")
        config_dir = os.path.join(self.session.home, ".config", "com.velmora.inkforge")
        os.makedirs(config_dir)
        with open(os.path.join(config_dir, "config.json"), "w", encoding="utf-8") as handle:
            json.dump({"vault_path": vault, "last_opened_file": note, "recent_files": [note]}, handle)

        driver = self.start().driver
        wait_status(driver, "周记.md · 已全部保存")
        type_at_end(driver, "我的")
        wait_status(driver, "周记.md · 有未保存的更改")
        with open(note, "w", encoding="utf-8") as handle:
            handle.write("# 周记\n\n别处写的。\n")
        wait_for("the question", lambda: dialog_title(driver) == "笔记已在其他程序中修改")
        use_up(disk)

        press_button(driver, "保留我的修改")
        wait_for("the disk's reason", lambda: REASON in (error_line(driver) or ""))
        self.assertEqual(dialog_title(driver), "笔记已在其他程序中修改")
        # Asked again to save, the page still tells the reason.
        ctrl(driver, "s")
        wait_for("the question again", lambda: dialog_title(driver) == "笔记已在其他程序中修改")
        self.assertIn(REASON, error_line(driver) or "")
        self.assertIn("第一周。我的", editor_text(driver))
        with open(note, encoding="utf-8") as handle:
            self.assertEqual(handle.read(), "# 周记\n\n别处写的。\n")


if __name__ == "__main__":
    unittest.main()
