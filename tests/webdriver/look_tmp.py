import os, time, unittest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from driver_support import DriverTestCase, START_DEADLINE, wait_for
from page import EDITOR, button, ctrl, find, keys, press, tree_row, until, wait_status, window_screenshot
from test_editor_by_hand import write_vault

def shot(driver, name):
    with open(f"/tmp/look/{name}.png", "wb") as f:
        f.write(window_screenshot(driver))

class Look(DriverTestCase):
    def test_look(self):
        body = "# 标题一\n\n" + "".join(f"第 {i} 段文字。\n\n" for i in range(8)) + "## 小标题\n\n| 甲 | 乙 |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n\n```js\nlet first = 1;\nlet second = 2;\n```\n\n$$\n\\sum_{i=1}^{n} \\frac{1}{i}\n$$\n\n行内 $\\frac{a}{b}$ 公式\n\n" + "".join(f"后 {i} 段。\n\n" for i in range(30))
        write_vault(self.session.home, {"甲.md": body, "分类一/乙.md": "# 乙\n", "分类二/丙.md": "# 丙\n"}, last="甲.md")
        driver = self.start().driver
        wait_status(driver, "甲.md · 已全部保存", START_DEADLINE)
        time.sleep(1.5)
        shot(driver, "01-start")
        # code block caret
        driver.execute_script("""
const editor = document.querySelector(arguments[0]).editor;
let start = null;
editor.state.doc.descendants((node, pos) => { if (start === null && node.type.name === 'codeBlock') start = pos + 1; return start === null; });
editor.view.focus();
editor.view.dispatch(editor.state.tr.setSelection(editor.state.selection.constructor.near(editor.state.doc.resolve(start))));
""", EDITOR)
        time.sleep(0.5)
        shot(driver, "02-code")
        # scroll so heading under bar
        driver.execute_script("const p=document.querySelector('.tiptap-editor'); const h=document.querySelector(arguments[0]+' h2'); p.scrollTop += h.getBoundingClientRect().top - p.getBoundingClientRect().top - 5;", EDITOR)
        time.sleep(0.5)
        shot(driver, "03-heading-under-bar")
        driver.execute_script("const p=document.querySelector('.tiptap-editor'); const h=document.querySelector(arguments[0]+' table'); p.scrollTop += h.getBoundingClientRect().top - p.getBoundingClientRect().top + 10;", EDITOR)
        time.sleep(0.5)
        shot(driver, "04-table-under-bar")
        # quick open
        ctrl(driver, "p")
        time.sleep(0.5)
        shot(driver, "05-quick-open")
        find(driver, ".quick-open-input").send_keys("乙")
        time.sleep(0.3)
        shot(driver, "06-quick-open-narrowed")
        keys(driver, Keys.ESCAPE)
        # help
        press(driver, find(driver, ".help-guide-btn"))
        time.sleep(0.5)
        shot(driver, "07-help")
        press(driver, button(driver, "知道了"))
        time.sleep(0.5)
        shot(driver, "08-help-closed")
        # bulk move
        tree_row(driver, "甲.md").click()
        ActionChains(driver).key_down(Keys.CONTROL).click(tree_row(driver, "分类一/乙.md")).key_up(Keys.CONTROL).perform()
        press(driver, button(driver, "移动", "file-tree-bulk-bar"))
        time.sleep(0.5)
        shot(driver, "09-bulk-move")

if __name__ == "__main__":
    unittest.main()
