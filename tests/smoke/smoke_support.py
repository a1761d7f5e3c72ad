"""Runs the shipped program in a desktop session of one test's own: a fresh home folder, a
private session bus, and the X display of the surrounding session (scripts/session.sh).
Everything checked is a real effect: X windows and their properties, the exit status, objects
on the bus and files the program writes."""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from gi.repository import Gio, GLib
from Xlib import X, display as xdisplay
from Xlib.error import BadWindow
from Xlib.protocol import event as xevent

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_session import (  # noqa: E402
    APP_ID, DEADLINE, START_DEADLINE, TITLE, session_environment, start_private_bus, wait_for)


class Desktop:
    """A home and a session bus of this test's own; the program runs with this environment."""

    def __init__(self, program):
        if not os.environ.get("DISPLAY"):
            raise AssertionError("no X display: run the smoke tests under scripts/session.sh")
        self.program = program
        self.root = tempfile.mkdtemp(prefix="inkforge-smoke.")
        self.env = session_environment(self.root)
        self.bus_daemon, _, self.bus = start_private_bus(self.env)
        self.x = xdisplay.Display(self.env["DISPLAY"])
        self.processes = []

    # --- the program ---------------------------------------------------------------------

    def start(self, *args, env=None):
        with open(os.path.join(self.root, f"stderr-{len(self.processes)}.txt"), "wb") as errors:
            process = subprocess.Popen(
                [self.program, *args], env=env or self.env, cwd=self.root,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        self.processes.append(process)
        return process

    def stderr_of(self, index):
        with open(os.path.join(self.root, f"stderr-{index}.txt"), "rb") as handle:
            return handle.read().decode("utf-8", "replace")

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=30)
        self.bus.close_sync(None)
        self.bus_daemon.terminate()
        self.bus_daemon.wait(timeout=30)
        self.x.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # --- X windows -----------------------------------------------------------------------

    def windows_of(self, pid, mapped_only=True):
        """Top-level windows with the program's title that belong to `pid`."""
        pid_atom = self.x.intern_atom("_NET_WM_PID")
        found = []
        for window in self.x.screen().root.query_tree().children:
            try:
                if window.get_wm_name() != TITLE and self._net_wm_name(window) != TITLE:
                    continue
                owner = window.get_full_property(pid_atom, X.AnyPropertyType)
                if owner is None or owner.value[0] != pid:
                    continue
                if mapped_only and window.get_attributes().map_state != X.IsViewable:
                    continue
                found.append(window)
            except BadWindow:
                continue
        return found

    def _net_wm_name(self, window):
        prop = window.get_full_property(self.x.intern_atom("_NET_WM_NAME"),
                                        self.x.intern_atom("UTF8_STRING"))
        return prop.value.decode("utf-8", "replace") if prop else None

    def main_window(self, process, deadline=START_DEADLINE):
        windows = wait_for("the window " + TITLE, lambda: self.windows_of(process.pid), deadline)
        assert len(windows) == 1, f"{len(windows)} windows shown"
        return windows[0]

    def request_close(self, window):
        """What a window manager sends for the close button: WM_DELETE_WINDOW."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()

    def is_mapped(self, window):
        return window.get_attributes().map_state == X.IsViewable

    def exists(self, window):
        try:
            window.get_attributes()
            return True
        except BadWindow:
            return False

    # --- the session bus -----------------------------------------------------------------

    def call(self, name, path, interface, method, args, reply_type):
        reply = self.bus.call_sync(name, path, interface, method, args,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else None

    def bus_name_of(self, pid):
        names = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ListNames", None, "(as)")[0]
        for name in names:
            if not name.startswith(":"):
                continue
            try:
                owner = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                  GLib.Variant("(s)", (name,)), "(u)")[0]
            except GLib.Error:
                continue
            if owner == pid:
                return name
        return None


def descendants(pid):
    """Every process below `pid`, found through /proc."""
    found, queue = [], [pid]
    while queue:
        parent = queue.pop()
        for children in glob.glob(f"/proc/{parent}/task/*/children"):
            try:
                with open(children, encoding="ascii") as handle:
                    kids = [int(kid) for kid in handle.read().split()]
            except OSError:
                continue
            found.extend(kids)
            queue.extend(kids)
    return found


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as handle:
            return handle.read().strip()
    except OSError:
        return ""


def exit_status(process, deadline=DEADLINE):
    try:
        return process.wait(timeout=deadline)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"the program did not end within {deadline:.0f} s") from None


def send_signal(process, number=signal.SIGTERM):
    process.send_signal(number)


# --- the tray item, as a tray host reaches it -----------------------------------------------

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def find_item_path(desktop, name, path="/"):
    """The object path of the StatusNotifierItem that `name` exports, or None."""
    try:
        xml = desktop.call(name, path, "org.freedesktop.DBus.Introspectable", "Introspect",
                           None, "(s)")[0]
    except GLib.Error:
        return None
    node = Gio.DBusNodeInfo.new_for_xml(xml)
    if any(interface.name == ITEM for interface in node.interfaces):
        return path
    for child in node.nodes:
        found = find_item_path(desktop, name, path.rstrip("/") + "/" + child.path)
        if found:
            return found
    return None


def tray_item(desktop, process):
    """(bus name, item path, menu path) of the program's tray item, once it is exported."""

    def exported():
        name = desktop.bus_name_of(process.pid)
        path = find_item_path(desktop, name) if name else None
        if not path:
            return None
        menu = desktop.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", (ITEM, "Menu")), "(v)")[0]
        return name, path, menu

    return wait_for("the tray item on the session bus", exported, START_DEADLINE, 0.5)


def click_tray_entry(desktop, item, label):
    name, _, menu = item
    _, layout = desktop.call(name, menu, MENU, "GetLayout",
                             GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    ids = [child[0] for child in layout[2] if child[1].get("label") == label]
    if len(ids) != 1:
        raise AssertionError(f"no single tray menu entry {label!r}")
    desktop.call(name, menu, MENU, "Event",
                 GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), None)
