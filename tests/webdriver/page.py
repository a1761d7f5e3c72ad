"""The page as a user meets it, through WebDriver: the status line, the editor, the tree, the
dialogs, keys and the pointer. Every action goes through real input events."""

import os
import subprocess

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from Xlib import X, display as xdisplay
from Xlib.protocol import event as xevent

from driver_support import DEADLINE, START_DEADLINE, TITLE, until, wait_for  # noqa: F401

EDITOR = ".prose-editor"


# The window as it is drawn. A screenshot waits for the window's next drawing, and a window
# drawn without composing (the program's way when GL renders in software) draws nothing
# while nothing changes: a dot of a near-invisible animation keeps it drawing meanwhile.
KEEP_DRAWING = """
const style = document.createElement('style');
style.textContent = '@keyframes screenshot-tick { from { opacity: .99 } to { opacity: 1 } }';
const dot = document.createElement('div');
dot.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; '
  + 'pointer-events: none; animation: screenshot-tick 1s linear infinite';
document.head.append(style);
document.body.append(dot);
window.__screenshotTick = () => { dot.remove(); style.remove(); };
"""


def window_screenshot(driver):
    """The whole window as PNG data."""
    driver.execute_script(KEEP_DRAWING)
    try:
        return driver.get_screenshot_as_png()
    finally:
        driver.execute_script("window.__screenshotTick?.()")


def status(driver):
    return driver.execute_script(
        "const s = document.querySelector('.toolbar-status'); return s ? s.textContent : null")


def wait_status(driver, text, deadline=START_DEADLINE):
    wait_for(f"the status {text!r} (now {status(driver)!r})",
             lambda: status(driver) == text, deadline)


def find(driver, css):
    return wait_for(f"an element {css!r}", lambda: driver.find_elements(By.CSS_SELECTOR, css))[0]


def absent(driver, css):
    wait_for(f"no element {css!r}", lambda: not driver.find_elements(By.CSS_SELECTOR, css))


def button(driver, text, within=""):
    """The visible button whose text or title is `text` (inside the element `within`)."""
    scope = f"//*[contains(concat(' ', @class, ' '), ' {within} ')]" if within else ""
    xpath = (f"{scope}//button[normalize-space(.)='{text}' or @title='{text}'"
             f" or @aria-label='{text}']")
    return wait_for(f"the button {text!r}", lambda: [
        element for element in driver.find_elements(By.XPATH, xpath) if element.is_displayed()])[0]


# True once the element's centre, scrolled into view, hits the element itself (not a cover
# still fading out, a toast or a sticky bar above it).
HIT_AT_CENTRE = """
const element = arguments[0];
element.scrollIntoView({block: 'center', inline: 'nearest'});
const box = element.getBoundingClientRect();
if (box.width === 0 || box.height === 0) return false;
const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
return hit !== null && (hit === element || element.contains(hit));
"""


def reveal(driver, element, deadline=DEADLINE):
    """Waits until `element` is scrolled into view and uncovered; returns it."""
    wait_for("the element in view and uncovered",
             lambda: driver.execute_script(HIT_AT_CENTRE, element), deadline)
    return element


def press(driver, element, deadline=DEADLINE):
    """Clicks `element` once it is in view and uncovered."""
    reveal(driver, element, deadline).click()
    return element


def choose(driver, select_css, value):
    """Chooses an option of a list box. The option is clicked directly: a click on the list
    would open GTK's own pop-up menu, outside the page."""
    select = reveal(driver, find(driver, select_css))
    select.find_element(By.CSS_SELECTOR, f'option[value="{value}"]').click()
    wait_for(f"{select_css} to hold {value!r}", lambda: select.get_property("value") == value)


def press_button(driver, text, within=""):
    return press(driver, button(driver, text, within))


def keys(driver, *sequence):
    chain = ActionChains(driver)
    for item in sequence:
        chain.send_keys(item)
    chain.perform()


def chord(driver, modifier, key):
    ActionChains(driver).key_down(modifier).send_keys(key).key_up(modifier).perform()


def ctrl(driver, key):
    chord(driver, Keys.CONTROL, key)


def type_into(element, *sequence):
    """Element send-keys: the driver focuses the element first, so the keys cannot land in
    whatever held the focus before."""
    for item in sequence:
        element.send_keys(item)


def type_at_end(driver, *sequence):
    """Types at the end of the open note's text."""
    editor = find(driver, EDITOR)
    press(driver, editor)

    def at_end():
        if driver.execute_script(CARET_AT_END, EDITOR):
            return True
        editor.send_keys(Keys.CONTROL, Keys.END)
        return False
    wait_for("the caret at the end of the note", at_end, interval=0.5)
    type_into(editor, *sequence)


CARET_AT_END = """
const editor = document.querySelector(arguments[0]);
const selection = getSelection();
if (!editor || !selection.rangeCount || !editor.contains(selection.focusNode)) return false;
const rest = document.createRange();
rest.setStart(selection.focusNode, selection.focusOffset);
rest.setEnd(editor, editor.childNodes.length);
return rest.toString() === '';
"""


def editor_text(driver):
    return driver.execute_script(
        f"const e = document.querySelector('{EDITOR}'); return e ? e.innerText : ''")


def tree_rows(driver):
    """The tree on screen, top to bottom: (kind, relative path)."""
    return [tuple(row) for row in driver.execute_script(
        "return [...document.querySelectorAll('[data-tree-row]')]"
        ".map(r => [r.dataset.treeKind, r.dataset.treeRelative])")]


def tree_row(driver, relative):
    return find(driver, f'[data-tree-row][data-tree-relative="{relative}"]')


def replace_text(driver, field, text):
    """Replaces what a text field holds with `text`, typed."""
    press(driver, field)
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(Keys.DELETE)
    wait_for("the field emptied", lambda: field.get_property("value") == "")
    field.send_keys(text)
    wait_for(f"the field to hold {text!r} (now {field.get_property('value')!r})",
             lambda: field.get_property("value") == text)


def name_dialog(driver, name):
    """Types `name` into the open name dialog and submits it."""
    field = find(driver, ".modal-input-group input")
    replace_text(driver, field, name)
    field.send_keys(Keys.ENTER)
    absent(driver, ".modal-input-group input")


def drag(driver, source, target):
    """Presses on `source`, moves in steps onto `target` and lets go, as a hand would."""
    chain = ActionChains(driver).move_to_element(source).click_and_hold()
    for step in range(1, 6):
        chain.move_by_offset(0, 0).pause(0.05)
    chain.move_to_element_with_offset(target, 2, 2).pause(0.1)
    chain.move_to_element(target).pause(0.2).release()
    chain.perform()


def read(path):
    with open(path, encoding="utf-8") as handle:
        return handle.read()


def wait_file(path, predicate=lambda text: True, what="the file", deadline=DEADLINE):
    def check():
        try:
            return predicate(read(path))
        except OSError:
            return False
    wait_for(f"{what} ({path})", check, deadline)


# --- the window as the window manager sees it -------------------------------------------------

def window_ids(pid, visible_only=True):
    args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + [
        "--pid", str(pid), "--name", f"^{TITLE}$"]
    found = subprocess.run(args, capture_output=True, timeout=DEADLINE)
    return [int(line) for line in found.stdout.split()] if found.returncode == 0 else []


def request_close(pid):
    """What a window manager's close button sends: WM_DELETE_WINDOW."""
    # The search can come back empty while other windows come and go on the display: the
    # message is sent once the program's window is found.
    ids = wait_for("the program's window", lambda: window_ids(pid))
    connection = xdisplay.Display(os.environ["DISPLAY"])
    try:
        for window_id in ids:
            window = connection.create_resource_object("window", window_id)
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            message = xevent.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
        connection.flush()
    finally:
        connection.close()
