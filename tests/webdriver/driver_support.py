"""Drives the shipped program in WebKitGTK through WebKitWebDriver, inside one test's own home
folder, session bus, X display and (when asked) keyring.

A display of its own per test: tests run side by side, and WebKit stops painting a window
that another covers (no frames, no intersection observers), and window searches would meet
the other tests' windows coming and going.

WebDriver runs leave WebKit's rendering switches unset: with them, screenshots hang."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import GLib
from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.common.options import ArgOptions
from selenium.webdriver.remote.remote_connection import RemoteConnection
from urllib3.exceptions import HTTPError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_session import (  # noqa: E402,F401
    APP_ID, DEADLINE, START_DEADLINE, TITLE, session_environment, start_private_bus)
from desktop_session import wait_for as wait_for_value  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "launcher.py")
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
AUTOMATION_FLAG = "--automation"


def program_path():
    path = os.environ.get("INKFORGE_PROGRAM", "")
    if not os.access(path, os.X_OK):
        raise AssertionError(f"INKFORGE_PROGRAM does not name the built program: {path!r}")
    return path


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_listens(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=1):
            return True
    except OSError:
        return False


def wait_for(what, predicate, deadline=DEADLINE, interval=0.1):
    """Polls until `predicate` returns something true and returns it. An element that the
    page replaced while it was looked at counts as not there yet."""
    def attempt():
        try:
            return predicate()
        except StaleElementReferenceException:
            return None
    return wait_for_value(what, attempt, deadline, interval)


def start_x_server(env):
    """A virtual X display of this session's own; points `env` at it."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        server.kill()
        server.wait()
        raise AssertionError("the X server did not start")
    env["DISPLAY"] = f":{number}"
    return server


class ProgramOptions(ArgOptions):
    """The capabilities for our program: its binary and arguments, and no browser name (the
    driver would have to match it against the application's own name)."""

    KEY = "webkitgtk:browserOptions"

    def __init__(self, binary, arguments):
        super().__init__()
        self.binary = binary
        self.program_arguments = list(arguments)

    @property
    def default_capabilities(self):
        return {}

    def to_capabilities(self):
        capabilities = dict(self._caps)
        capabilities[self.KEY] = {"binary": self.binary, "args": self.program_arguments}
        return capabilities


class Program:
    """One start of the program under the driver: the session (`driver`) once it exists, and
    what the launcher recorded about the process."""

    def __init__(self, record_dir, log_path):
        self.record_dir = record_dir
        self.log_path = log_path
        self.driver = None

    def started(self):
        try:
            with open(os.path.join(self.record_dir, "started.json"), encoding="utf-8") as record:
                return json.load(record)
        except (OSError, ValueError):
            return None

    @property
    def pid(self):
        return wait_for("the program to start", self.started)["pid"]

    def exit_status(self):
        """The program's exit status once it has ended, else None."""
        try:
            with open(os.path.join(self.record_dir, "status"), encoding="utf-8") as record:
                text = record.read().strip()
        except OSError:
            return None
        return int(text) if text else None

    def wait_for_exit(self, deadline=DEADLINE):
        wait_for("the program to end", lambda: self.exit_status() is not None, deadline)
        return self.exit_status()

    def alive(self):
        try:
            os.kill(self.pid, 0)
        except ProcessLookupError:
            return False
        return self.exit_status() is None

    def output(self):
        try:
            with open(self.log_path, "rb") as log:
                return log.read().decode("utf-8", "replace")[-4000:]
        except OSError:
            return ""


class DriverSession:
    """A home folder, a session bus and optionally a keyring of one test's own; the driver and
    the program run with this environment only."""

    def __init__(self, keyring=False):
        self.root = tempfile.mkdtemp(prefix="inkforge-webdriver.")
        self.env = session_environment(self.root)
        for switch in ("WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER"):
            self.env.pop(switch, None)
        self.outer_display = os.environ.get("DISPLAY")
        self.x_server = start_x_server(self.env)
        # This process's own X clients (window searches, close requests) look at it too.
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        self.bus_process, self.address, self.bus = start_private_bus(self.env)
        self.processes = []
        self.programs = []
        if keyring:
            self.start_keyring()

    @property
    def home(self):
        return self.env["HOME"]

    def spawn(self, args, stdin=subprocess.DEVNULL, name="process"):
        log_path = os.path.join(self.root, f"{name}-{len(self.processes)}.log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(args, cwd=self.root, env=self.env, stdout=log,
                                       stderr=subprocess.STDOUT, stdin=stdin)
        process.log_path = log_path
        self.processes.append(process)
        return process

    def name_has_owner(self, name):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner",
                                   GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                                   0, 10000, None)
        return reply.unpack()[0]

    def start_keyring(self):
        """A throwaway login keyring, unlocked, serving the Secret Service on this bus."""
        keyring = self.spawn(["gnome-keyring-daemon", "--foreground", "--unlock",
                              "--components=secrets"], stdin=subprocess.PIPE, name="keyring")
        keyring.stdin.write(b"throwaway\n")
        keyring.stdin.close()
        wait_for("the keyring", lambda: self.name_has_owner("org.freedesktop.secrets"))

    def secret_lookup(self, *attributes):
        """What the keyring holds for the attribute pairs, or None."""
        result = subprocess.run(["secret-tool", "lookup", *attributes], env=self.env,
                                capture_output=True, timeout=DEADLINE)
        return result.stdout.decode("utf-8") if result.returncode == 0 else None

    def start_driver(self):
        port = free_port()
        self.spawn([DRIVER, f"--port={port}", "--host=127.0.0.1"], name="driver")
        wait_for("the driver", lambda: port_listens(port))
        return f"http://127.0.0.1:{port}"

    def start_program(self, *arguments, automation=True, session_timeout=START_DEADLINE,
                      binary=None):
        """Starts the program through a driver of its own and returns it with its session.
        A session request that fails or gets no answer in `session_timeout` leaves `driver`
        None (the program may still run: end it by its pid)."""
        record_dir = tempfile.mkdtemp(prefix="program-", dir=self.root)
        program = Program(record_dir, os.path.join(self.root, f"driver-{len(self.processes)}.log"))
        self.programs.append(program)
        url = self.start_driver()
        flags = [AUTOMATION_FLAG] if automation else []
        options = ProgramOptions(LAUNCHER,
                                 [record_dir, binary or program_path(), *flags, *arguments])
        RemoteConnection.set_timeout(session_timeout)
        try:
            program.driver = webdriver.Remote(command_executor=url, options=options)
        except (WebDriverException, OSError, HTTPError) as error:
            program.error = error
        finally:
            RemoteConnection.set_timeout(max(session_timeout, DEADLINE))
        return program

    def end_program(self, program):
        """Ends a program that still runs by its pid (as a logout does); returns its exit
        status. Sessions are never ended through the driver: it kills the launcher, and the
        program's exit status would be lost."""
        started = program.started()
        if started and program.exit_status() is None:
            try:
                os.kill(started["pid"], signal.SIGTERM)
                return program.wait_for_exit()
            except ProcessLookupError:
                pass
            except AssertionError:
                os.kill(started["pid"], signal.SIGKILL)
                raise
        return program.exit_status()

    def close(self):
        for program in self.programs:
            try:
                self.end_program(program)
            except (AssertionError, ProcessLookupError):
                pass
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.bus.close_sync(None)
        self.bus_process.kill()
        self.bus_process.wait()
        self.bus_process.stdout.close()
        self.x_server.terminate()
        self.x_server.wait()
        if self.outer_display is not None:
            os.environ["DISPLAY"] = self.outer_display
        shutil.rmtree(self.root, ignore_errors=True)


class DriverTestCase(unittest.TestCase):
    """A fresh private session per test."""

    keyring = False

    def setUp(self):
        self.session = DriverSession(keyring=self.keyring)
        self.addCleanup(self.session.close)

    def start(self, *arguments):
        """The program under automation, with its window's page loaded."""
        program = self.session.start_program(*arguments)
        if program.driver is None:
            self.fail(f"no WebDriver session: {getattr(program, 'error', '')}\n"
                      + program.output())
        return program


def until(driver, what, script, *args, deadline=DEADLINE):
    """Polls a script in the page until it returns something true, and returns that."""
    return wait_for(what, lambda: driver.execute_script(script, *args), deadline)
