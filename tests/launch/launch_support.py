"""Drives the real program in a private desktop session: its own session bus, a fresh home,
and the X display of the surrounding test session. Observes only real effects: windows on the
X server, the process's exit status, objects on the bus and files the program writes."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from gi.repository import Gio, GLib
from Xlib import X, Xatom, display as xdisplay
from Xlib.error import BadWindow
from Xlib.protocol import event as xevent

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_session import (  # noqa: E402
    APP_ID, DEADLINE, START_DEADLINE, TITLE, session_environment, start_private_bus, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))


def program():
    path = os.environ.get("INKFORGE_PROGRAM")
    if not path or not os.access(path, os.X_OK):
        raise unittest.SkipTest("INKFORGE_PROGRAM does not name the built program")
    return path


class Session:
    """A home folder and a session bus of one test's own; the program and its helpers run
    with this environment only."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="inkforge-launch.")
        self.env = session_environment(self.root)
        self.bus_process, self.address, self.bus = start_private_bus(self.env)
        self.display = xdisplay.Display(os.environ["DISPLAY"])
        self.processes = []

    # --- processes ------------------------------------------------------------------------

    def spawn(self, args, cwd=None, pipe=False):
        """Starts a process of this session; its output goes to a log file (a full pipe
        would stall it) unless `pipe` is asked for."""
        log_path = os.path.join(self.root, f"process-{len(self.processes)}.log")
        log = subprocess.PIPE if pipe else open(log_path, "wb")
        process = subprocess.Popen(args, cwd=cwd or self.root, env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if not pipe:
            log.close()
        process.log_path = log_path
        self.processes.append(process)
        return process

    def launch(self, *arguments, cwd=None):
        return self.spawn([program(), *arguments], cwd=cwd)

    def run_second_launch(self, *arguments, cwd=None):
        """Runs a second start to its end and returns its exit status."""
        process = self.launch(*arguments, cwd=cwd)
        try:
            return process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            raise AssertionError("the second launch did not end")

    def start_watcher(self):
        """A fake tray host; returns the path of its registration record."""
        record = os.path.join(self.root, "watcher.jsonl")
        watcher = self.spawn([sys.executable, os.path.join(HERE, "fake_watcher.py"),
                              self.address, record], pipe=True)
        line = watcher.stdout.readline().decode().strip()
        if line != "ready":
            raise AssertionError(f"the fake tray host did not start: {line!r}")
        return record

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
            if process.stdout:
                process.stdout.close()
        self.bus.close_sync(None)
        self.display.close()
        self.bus_process.kill()
        self.bus_process.wait()
        self.bus_process.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # --- the bus --------------------------------------------------------------------------

    def call(self, name, path, interface, method, parameters=None, reply_type=None):
        return self.bus.call_sync(name, path, interface, method, parameters,
                                  GLib.VariantType(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, 10000, None).unpack()

    def name_has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    # --- windows --------------------------------------------------------------------------

    def main_window(self, pid):
        """The main window of `pid`, or None. Told apart by its title and its size: without a
        tray host the tray library's fallback icon is a small window with the same title."""
        root = self.display.screen().root
        pid_atom = self.display.intern_atom("_NET_WM_PID")
        name_atom = self.display.intern_atom("_NET_WM_NAME")
        utf8 = self.display.intern_atom("UTF8_STRING")
        for window in root.query_tree().children:
            try:
                owner = window.get_full_property(pid_atom, Xatom.CARDINAL)
                if not owner or owner.value[0] != pid:
                    continue
                name = window.get_full_property(name_atom, utf8)
                if not name or name.value.decode("utf-8", "replace") != TITLE:
                    continue
                geometry = window.get_geometry()
                if geometry.width >= 800 and geometry.height >= 500:
                    return window
            except BadWindow:
                continue
        return None

    def is_viewable(self, pid):
        window = self.main_window(pid)
        try:
            return bool(window) and window.get_attributes().map_state == X.IsViewable
        except BadWindow:
            return False

    def is_hidden(self, pid):
        window = self.main_window(pid)
        try:
            return bool(window) and window.get_attributes().map_state == X.IsUnmapped
        except BadWindow:
            return False

    def request_close(self, pid):
        """What a window manager's close button sends: WM_DELETE_WINDOW."""
        window = self.main_window(pid)
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.display.flush()


class LaunchTestCase(unittest.TestCase):
    """A fresh session per test; helpers for the first instance and its end."""

    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def start_instance(self, *arguments, cwd=None):
        app = self.session.launch(*arguments, cwd=cwd)
        wait_for("the main window", lambda: self.session.is_viewable(app.pid) or app.poll()
                 is not None, deadline=START_DEADLINE)
        self.assertIsNone(app.poll(), "the first instance ended: " + self.output(app))
        self.assertTrue(self.session.name_has_owner(APP_ID))
        return app

    def hide_by_closing(self, app):
        self.session.request_close(app.pid)
        wait_for("the window to hide", lambda: self.session.is_hidden(app.pid))
        self.assertIsNone(app.poll(), "closing the window ended the program")

    def terminate(self, app):
        """Ends the instance as a session logout does; returns its exit status."""
        app.send_signal(signal.SIGTERM)
        try:
            return app.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            app.kill()
            raise AssertionError("the program did not end after SIGTERM")

    @staticmethod
    def output(process):
        try:
            with open(process.log_path, "rb") as log:
                return log.read().decode("utf-8", "replace")[-4000:]
        except OSError:
            return ""


def read_json(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError):
        return None
