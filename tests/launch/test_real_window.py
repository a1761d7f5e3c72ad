"""The shipped program driven as a person drives it: keys and clicks from xdotool on an X
server of the test's own, the tray's menu over the bus, and what ends up on disk and on the
screen."""

import os
import unittest

from desktop_session import (SessionTestCase, START_DEADLINE, exported_item, quit_from_tray,
                             read_text, wait_for)

# Inside the main window: the editor's empty room below a short note (a click there puts
# the cursor at the end of the note), and the column the note's text is laid out in.
EDITOR_ROOM = (700, 500)
TEXT_COLUMN = (330, 1150)
TEXT_TOP = 95  # below the assistant's toolbar


class RealWindow(SessionTestCase):
    own_display = True

    def click_into_editor(self, app):
        x, y = self.session.origin(app.pid)
        window = self.session.main_window(app.pid)
        self.session.xdotool("mousemove", "--sync", x + EDITOR_ROOM[0], y + EDITOR_ROOM[1])
        self.session.xdotool("windowfocus", "--sync", window.id)
        self.session.xdotool("click", "1")

    def type_line(self, app, text):
        """A new paragraph at the end of the open note, once the note is on the screen (keys
        sent before the editor is built go nowhere, as they would for a person)."""
        self.session.wait_until_still(app.pid)
        self.click_into_editor(app)
        self.session.xdotool("key", "--delay", "50", "ctrl+End", "Return")
        self.session.xdotool("type", "--delay", "40", text)

    def wait_for_text(self, path, text):
        try:
            wait_for(f"{text!r} on disk", lambda: text in (read_text(path) or ""))
        except AssertionError as timeout:
            self.session.screenshot(os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                 f"{self.id()}.png"))
            raise AssertionError(f"{timeout}; the file holds {read_text(path)!r}") from None

    def test_a_launch_file_is_imported_edited_hidden_handed_over_and_saved_at_quit(self):
        outside = os.path.dirname(self.session.write("outside/a.md", "# 外部笔记\n\n第一段\n"))
        app = self.start_instance("a.md", cwd=outside)
        vault = self.booted_vault()
        note = wait_for("the page to open the launch file",
                        lambda: self.opened_note(vault, "a.md"), deadline=START_DEADLINE)
        self.assertEqual(read_text(note), "# 外部笔记\n\n第一段\n", "imported into the vault")

        self.type_line(app, "typed before closing")
        self.hide_by_closing(app)
        self.wait_for_text(note, "typed before closing")

        elsewhere = os.path.dirname(self.session.write("elsewhere/b.md", "# 另一篇\n"))
        self.assertEqual(self.session.run_second_launch("b.md", cwd=elsewhere), 0)
        second = wait_for("the page to open the handed-over file",
                          lambda: self.opened_note(vault, "b.md"), deadline=START_DEADLINE)
        wait_for("the window to come back", lambda: self.session.is_viewable(app.pid))

        # The quit saves what the page has; a person pauses before reaching for the tray.
        self.type_line(app, "typed before quitting")
        self.session.wait_until_still(app.pid)
        item = exported_item(self.session, app.pid)
        self.assertEqual(quit_from_tray(self.session, app, item), 0)
        self.assertIn("typed before quitting", read_text(second))
        self.assertIn("typed before closing", read_text(note))

    def test_a_markdown_file_dragged_from_another_program_is_imported_and_opened(self):
        app = self.start_instance()
        vault = self.booted_vault()
        self.session.wait_until_still(app.pid)
        dropped = self.session.write("desktop/拖入 笔记.md", "# 拖进来的\n")

        x, y = self.session.origin(app.pid)
        self.session.drag_files([dropped], (x + EDITOR_ROOM[0], y + EDITOR_ROOM[1]))

        note = wait_for("the page to open the dropped file",
                        lambda: self.opened_note(vault, "拖入 笔记.md"), deadline=START_DEADLINE)
        self.assertEqual(read_text(note), "# 拖进来的\n")
        # Still the application, not the file shown in its place: it takes a hand-over.
        elsewhere = os.path.dirname(self.session.write("elsewhere/c.md", "# c\n"))
        self.assertEqual(self.session.run_second_launch("c.md", cwd=elsewhere), 0)
        wait_for("the page to open the handed-over file",
                 lambda: self.opened_note(vault, "c.md"), deadline=START_DEADLINE)

    def test_chinese_text_renders_as_glyphs(self):
        # The same glyph twice and another between: boxes for missing glyphs would all look
        # alike; real glyphs differ from each other and match themselves.
        # The note opens with the caret at the start of its first line: a line of its own
        # keeps the blinking caret away from the glyphs compared.
        folder = os.path.dirname(self.session.write("notes/字.md", "开头\n\n# 山\n\n# 水\n\n# 山\n"))
        app = self.start_instance("字.md", cwd=folder)
        vault = self.booted_vault()
        wait_for("the page to open the note", lambda: self.opened_note(vault, "字.md"),
                 deadline=START_DEADLINE)
        lines = wait_for("four lines of text", lambda: self.text_lines(app, 4))

        first, other, again = lines[1:4]
        same, different = differing(first, again), differing(first, other)
        self.assertGreater(different, 40, "the two characters render alike")
        self.assertLess(same * 4, different, "one character rendered differently twice")

    def text_lines(self, app, count):
        """The first `count` lines of ink in the text column, each as rows of pixels cut to
        the same width and height; None until that many are drawn."""
        x, y = self.session.origin(app.pid)
        left, right = TEXT_COLUMN
        width, height = right - left, 700
        rgb = self.session.pixels(x + left, y + TEXT_TOP, width, height)
        rows = [rgb[row * width * 3:(row + 1) * width * 3] for row in range(height)]
        background = rows[0][:3]
        inked = [any(abs(pixel - background[index % 3]) > 60 for index, pixel in enumerate(row))
                 for row in rows]
        bands, start = [], None
        for index, ink in enumerate(inked + [False]):
            if ink and start is None:
                start = index
            elif not ink and start is not None:
                bands.append((start, index))
                start = None
        if len(bands) < count:
            return None
        tallest = max(end - begin for begin, end in bands[:count])
        return [rows[begin:begin + tallest] for begin, _ in bands[:count]]


def differing(one, other):
    """How many pixels of two equal-sized cuts differ clearly."""
    count = 0
    for row_a, row_b in zip(one, other):
        for index in range(0, len(row_a), 3):
            if max(abs(row_a[index + k] - row_b[index + k]) for k in range(3)) > 60:
                count += 1
    return count


if __name__ == "__main__":
    unittest.main(verbosity=2)
