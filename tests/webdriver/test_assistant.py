"""The assistant against a fake chat-completions service on 127.0.0.1: configured in the
settings (the key goes to the keyring and into no file), a selection polished and applied, the
answer on disk."""

import json
import os
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from selenium.webdriver.common.keys import Keys

from driver_support import DriverTestCase, wait_for
from page import (EDITOR, absent, choose, find, press, press_button, read, replace_text,
                  until, wait_file, wait_status)

KEY = "sk-webdriver-7f3a9c"
ANSWER = "这句话已经润色得通顺流畅。"


class FakeChatService(ThreadingHTTPServer):
    """Answers every POST to /v1/chat/completions with ANSWER and records the requests."""

    def __init__(self):
        self.requests = []
        super().__init__(("127.0.0.1", 0), ChatHandler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/v1"


class ChatHandler(BaseHTTPRequestHandler):
    def do_POST(self):  # noqa: N802 (the library's name)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.server.requests.append((self.path, dict(self.headers), json.loads(body or b"{}")))
        if self.path != "/v1/chat/completions":
            self.send_error(404)
            return
        reply = json.dumps({"id": "chat-1", "object": "chat.completion", "model": "fake-model",
                            "choices": [{"index": 0, "finish_reason": "stop",
                                         "message": {"role": "assistant", "content": ANSWER}}]},
                           ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


class Assistant(DriverTestCase):
    keyring = True

    def test_polish_against_a_local_service_applies_the_answer_and_keeps_the_key_in_the_keyring(self):
        service = FakeChatService()
        self.addCleanup(service.server_close)
        self.addCleanup(service.shutdown)
        vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        os.makedirs(vault)
        note = os.path.join(vault, "草稿.md")
        with open(note, "w", encoding="utf-8") as handle:
            handle.write("# 草稿\n\n这句话写得不好。\n")

        driver = self.start().driver
        wait_status(driver, "草稿.md · 已全部保存")
        press_button(driver, "设置")
        enable = find(driver, ".settings-check input[type=checkbox]")
        if not enable.is_selected():
            press(driver, enable)
        wait_for("the assistant switched on", enable.is_selected)
        choose(driver, "#settings-ai-provider", "custom")
        replace_text(driver, find(driver, "#settings-ai-base"), service.base_url)
        replace_text(driver, find(driver, "#settings-ai-model"), "fake-model")
        replace_text(driver, find(driver, "#settings-ai-key"), KEY)
        press_button(driver, "保存", within="modal-actions")
        absent(driver, "#settings-ai-key")

        wait_for("the key in the keyring", lambda: self.session.secret_lookup(
            "purpose", "assistant-api-key") == KEY)
        for folder, _, files in os.walk(self.session.home):
            for name in files:
                with open(os.path.join(folder, name), "rb") as handle:
                    self.assertNotIn(KEY.encode(), handle.read(), os.path.join(folder, name))

        # The sentence selected with the keyboard, then polished from the selection bar.
        paragraph = wait_for("the paragraph", lambda: driver.execute_script(
            f"return [...document.querySelectorAll('{EDITOR} p')]"
            ".find(p => p.textContent.includes('这句话写得不好'))"))
        press(driver, paragraph)
        editor = find(driver, EDITOR)
        editor.send_keys(Keys.HOME)
        editor.send_keys(Keys.SHIFT, Keys.END)
        until(driver, "the sentence selected",
              "return getSelection().toString() === '这句话写得不好。'")
        press_button(driver, "润色", within="selection-ai-bar")
        wait_for("the answer", lambda: ANSWER in (driver.execute_script(
            "const r = document.querySelector('.ai-result-preview'); return r && r.value") or ""))
        press_button(driver, "应用到笔记")
        absent(driver, ".ai-result-preview")
        wait_status(driver, "草稿.md · 有未保存的更改")
        find(driver, EDITOR).send_keys(Keys.CONTROL, "s")
        wait_file(note, lambda text: ANSWER in text, what="the applied answer")
        wait_status(driver, "草稿.md · 已全部保存")
        self.assertNotIn("这句话写得不好", read(note))

        path, headers, body = service.requests[-1]
        self.assertEqual(path, "/v1/chat/completions")
        self.assertEqual(headers.get("Authorization"), f"Bearer {KEY}")
        self.assertEqual(body.get("model"), "fake-model")
        self.assertIn("这句话写得不好", json.dumps(body, ensure_ascii=False))


class UnreadableSettings(DriverTestCase):
    keyring = True

    def test_a_settings_file_truncated_to_nothing_is_left_as_it_is_and_the_typed_key_stays(self):
        folder = os.path.join(self.session.home, ".config", "com.velmora.inkforge")
        os.makedirs(folder, exist_ok=True)
        settings = os.path.join(folder, "ai-config.json")
        with open(settings, "w", encoding="utf-8"):
            pass
        vault = os.path.join(self.session.home, "Documents", "Scrivlet")
        os.makedirs(vault)
        with open(os.path.join(vault, "草稿.md"), "w", encoding="utf-8") as handle:
            handle.write("# 草稿\n")
        driver = self.start().driver
        wait_status(driver, "草稿.md · 已全部保存")
        press_button(driver, "设置")
        key = find(driver, "#settings-ai-key")
        # The load failed and says nothing; no offer to save over the file.
        self.assertEqual(driver.execute_script(
            "return [...document.querySelectorAll('.settings-dialog button, [role=dialog] button')]"
            ".filter(b => b.textContent.includes('保存为新的设置文件')).length"), 0)
        replace_text(driver, key, KEY)
        press_button(driver, "保存", within="modal-actions")
        footer = wait_for("the save's failure", lambda: driver.execute_script(
            "const e = document.querySelector('.settings-form > .settings-test-result.error'); return e && e.textContent"))
        self.assertTrue(footer.startswith("解析 AI 配置失败: "), footer)
        self.assertEqual(find(driver, "#settings-ai-key").get_attribute("value"), KEY)
        self.assertEqual(read(settings), "")
        self.assertEqual(sorted(n for n in os.listdir(folder) if n.startswith("ai-config")), ["ai-config.json"])
        self.assertIsNone(self.session.secret_lookup("purpose", "assistant-api-key"))

if __name__ == "__main__":
    unittest.main()
