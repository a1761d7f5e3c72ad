"""What the page does with the launch paths, seen through the files it writes: "config.json"
and the vault's external-sync record. These need the page's controller."""

import os
import time
import unittest

from desktop_session import START_DEADLINE, SessionTestCase, read_json, wait_for


class PageEffects(SessionTestCase):
    def links(self, vault):
        record = read_json(os.path.join(vault, ".inkforge-external-sync.json")) or {}
        return record.get("links", {})

    def folder(self, name, notes, real_name=None):
        """A folder with notes; with `real_name` the folder is a link to a real one."""
        real = os.path.join(self.session.root, real_name or name)
        os.makedirs(real, exist_ok=True)
        for note, text in notes.items():
            with open(os.path.join(real, note), "w", encoding="utf-8") as handle:
                handle.write(text)
        if real_name:
            os.symlink(real, os.path.join(self.session.root, name))
        return os.path.join(self.session.root, name)

    def test_a_file_named_at_start_is_taken_by_the_page_with_its_canonical_path(self):
        shown = self.folder("shown", {"a.md": "# 启动时打开\n"}, real_name="real")
        app = self.start_instance("a.md", cwd=shown)
        vault = self.booted_vault()

        note = wait_for("the page to open the launch file",
                        lambda: self.opened_note(vault, "a.md"), deadline=START_DEADLINE)

        canonical = os.path.realpath(os.path.join(shown, "a.md"))
        self.assertEqual(self.links(vault).get("a.md"), canonical)
        self.assertTrue(os.path.samefile(note, canonical))
        self.assertEqual(os.path.realpath(self.config()["recent_files"][0]), os.path.realpath(note))
        self.assertIsNone(app.poll())

    def test_a_second_launch_opens_its_first_file_from_its_own_folder(self):
        first = self.folder("first", {"b.md": "# 另一个 b\n"})
        second = self.folder("second", {"b.md": "# 第二次启动\n", "c.md": "# c\n"})
        app = self.start_instance(cwd=first)
        vault = self.booted_vault()

        # The page listens for handed-over files once its configuration is known; a hand-over
        # before that is lost, so the second launch is repeated until the page has acted.
        def handed_over():
            self.assertEqual(self.session.run_second_launch("b.md", "c.md", cwd=second), 0)
            end = time.monotonic() + 10
            while time.monotonic() < end:
                if self.opened_note(vault, "b.md"):
                    return True
                time.sleep(0.1)
            return False

        wait_for("the page to open the handed-over file", handed_over, deadline=START_DEADLINE)
        self.assertTrue(os.path.samefile(os.path.join(vault, "b.md"),
                                         os.path.join(second, "b.md")))
        self.assertEqual(self.links(vault).get("b.md"), os.path.realpath(
            os.path.join(second, "b.md")))
        self.assertNotIn("c.md", self.links(vault), "only the first handed-over file is opened")
        self.assertTrue(self.session.is_viewable(app.pid))


if __name__ == "__main__":
    unittest.main(verbosity=2)
