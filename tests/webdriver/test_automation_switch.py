"""The automation switch: a WebDriver session and WebKit's remote inspector exist only when
the program was started with --automation."""

import subprocess
import time
import unittest

from driver_support import (DEADLINE, START_DEADLINE, TITLE, DriverTestCase, free_port,
                            port_listens, program_path, wait_for)

# Long enough for a started program to answer a session request on a loaded machine.
REFUSED_SESSION_TIMEOUT = 30


def window_shown(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                            f"^{TITLE}$"], capture_output=True, timeout=DEADLINE)
    return found.returncode == 0 and found.stdout.strip() != b""


def inspector_port(address):
    return int(address.rsplit(":", 1)[1])


class AutomationSwitch(DriverTestCase):
    def test_with_the_flag_a_session_drives_the_main_window(self):
        program = self.start()
        driver = program.driver
        self.assertEqual(len(driver.window_handles), 1)
        self.assertTrue(driver.current_url.startswith("inkforge://localhost/"), driver.current_url)
        self.assertEqual(driver.execute_script("return 6 * 7"), 42)
        self.assertTrue(window_shown(program.pid))

    def test_without_the_flag_no_session_is_made_and_no_inspector_listens(self):
        program = self.session.start_program(automation=False,
                                             session_timeout=REFUSED_SESSION_TIMEOUT)
        self.assertIsNone(program.driver, "a session was made without --automation")
        # The program itself runs normally, with its window; only automation is off.
        wait_for("the window", lambda: window_shown(program.pid), deadline=START_DEADLINE)
        self.assertTrue(program.alive(), program.output())
        address = program.started()["inspector"]
        self.assertTrue(address, "the driver gave the program no inspector address")
        self.assertFalse(port_listens(inspector_port(address)),
                         f"an inspector listens on {address}")
        self.assertEqual(self.session.end_program(program), 0, program.output())


class InspectorVariables(DriverTestCase):
    """Started directly, with one of WebKit's inspector variables set (WebKit opens one
    inspector server: with both set, only one of them would be looked at)."""

    VARIABLES = ("WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER")

    def run_with(self, variable, *arguments):
        port = free_port()
        env = dict(self.session.env, **{variable: f"127.0.0.1:{port}"})
        process = subprocess.Popen([program_path(), *arguments], env=env, cwd=self.session.root,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, process)
        wait_for("the window", lambda: window_shown(process.pid), deadline=START_DEADLINE)
        return process, port

    @staticmethod
    def end(process):
        process.terminate()
        try:
            process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def test_a_normal_run_opens_no_inspector(self):
        for variable in self.VARIABLES:
            with self.subTest(variable):
                process, port = self.run_with(variable)
                time.sleep(3)  # the window is up: WebKit would have been listening by now
                self.assertFalse(port_listens(port), f"an inspector listens on {port}")
                self.assertIsNone(process.poll())
                self.end(process)

    def test_an_automation_run_keeps_the_variables(self):
        # The control for the test above: the same start with the flag does listen.
        for variable in self.VARIABLES:
            with self.subTest(variable):
                process, port = self.run_with(variable, "--automation")
                wait_for(f"the inspector on {port}", lambda: port_listens(port))
                self.end(process)


if __name__ == "__main__":
    unittest.main()
