"""Runs the shipped program in a desktop session of one test's own: a fresh home folder, a
private session bus, and the X display of the surrounding session (scripts/session.sh) or,
for tests that move the pointer or type, an X server of its own. Everything checked is a real
effect: X windows and their pixels, exit statuses, objects on the bus and files the program
writes."""

import glob
import json
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402
from Xlib import X, Xatom, display as xdisplay  # noqa: E402
from Xlib.error import BadWindow  # noqa: E402
from Xlib.protocol import event as xevent  # noqa: E402

APP_ID = "com.velmora.inkforge"
TITLE = "Scrivlet · Inkforge"

# Generous: the first start of a web view on a loaded two-core machine is slow.
START_DEADLINE = 120.0
DEADLINE = 60.0

HERE = os.path.dirname(os.path.abspath(__file__))
# The project's test bus: it starts no services on demand (no desktop portal mounting
# folders in the temporary home); whatever a test needs, it starts itself.
BUS_CONFIG = os.path.join(HERE, "..", "..", "scripts", "session-bus.conf")
SCREEN = (1600, 1000)


def wait_for(what, predicate, deadline=DEADLINE, interval=0.1):
    """Polls until `predicate` returns something true and returns it; fails after `deadline`."""
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {deadline:.0f} s waiting for {what}")
        time.sleep(interval)


def program():
    """The built program; a test that cannot find it fails (a missing build is a fault)."""
    path = os.environ.get("INKFORGE_PROGRAM", "")
    if not os.access(path, os.X_OK):
        raise AssertionError(f"INKFORGE_PROGRAM does not name the built program: {path!r}")
    return path


def session_environment(root, display=None):
    """The program's whole environment: a fresh home below `root`, the given display."""
    home = os.path.join(root, "home")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "DISPLAY": display or os.environ["DISPLAY"],
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "run"),
        "LANG": "C.UTF-8",
        # GTK's and WebKit's own switches for a bare X server without a GPU.
        "NO_AT_BRIDGE": "1",
        "GTK_USE_PORTAL": "0",
        "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        "LIBGL_ALWAYS_SOFTWARE": "1",
    }
    for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        os.makedirs(env[key], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def start_private_bus(env):
    """Starts a session bus of the test's own and points `env` at it. Returns the daemon, its
    address and a connection to it."""
    daemon = subprocess.Popen(
        ["dbus-daemon", f"--config-file={BUS_CONFIG}", "--nofork", "--print-address=1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    address = daemon.stdout.readline().strip()
    if not address:
        raise AssertionError("the private session bus did not start")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    return daemon, address, bus


def start_x_server():
    """An X server of one test's own; returns the process and its display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
         "-nolisten", "tcp"], pass_fds=(write_end,),
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, encoding="ascii") as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise AssertionError("the X server did not start")
    return server, ":" + number


class Session:
    """A home folder and a session bus of one test's own (and, with `own_display`, an X
    server); the program and its helpers run with this environment only."""

    def __init__(self, own_display=False):
        self.root = tempfile.mkdtemp(prefix="inkforge-session.")
        self.x_server, display = start_x_server() if own_display else (None, None)
        self.env = session_environment(self.root, display)
        if own_display:
            # A steady cursor: a screen that stops changing has taken every key.
            self.write("home/.config/gtk-3.0/settings.ini",
                       "[Settings]\ngtk-cursor-blink = false\n")
        self.bus_process, self.address, self.bus = start_private_bus(self.env)
        self.display = xdisplay.Display(self.env["DISPLAY"])
        self.processes = []

    # --- processes ------------------------------------------------------------------------

    def spawn(self, args, cwd=None, env=None, pipe=False):
        """Starts a process of this session; its output goes to a log file (a full pipe
        would stall it) unless `pipe` is asked for."""
        log_path = os.path.join(self.root, f"process-{len(self.processes)}.log")
        log = subprocess.PIPE if pipe else open(log_path, "wb")
        process = subprocess.Popen(args, cwd=cwd or self.root, env=env or self.env, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if not pipe:
            log.close()
        process.log_path = log_path
        self.processes.append(process)
        return process

    def launch(self, *arguments, cwd=None, env=None):
        return self.spawn([program(), *arguments], cwd=cwd, env=env)

    def run_second_launch(self, *arguments, cwd=None, env=None):
        """Runs a second start to its end and returns its exit status."""
        process = self.launch(*arguments, cwd=cwd, env=env)
        return exit_status(process)

    def start_watcher(self):
        """A fake tray host; returns the path of its registration record."""
        record = os.path.join(self.root, "watcher.jsonl")
        watcher = self.spawn([sys.executable, os.path.join(HERE, "fake_watcher.py"),
                              self.address, record], pipe=True)
        line = watcher.stdout.readline().decode().strip()
        if line != "ready":
            raise AssertionError(f"the fake tray host did not start: {line!r}")
        return record

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=DEADLINE)

    def drag_files(self, paths, to):
        """Drags `paths` from a window of another program onto the screen point `to`, with
        the real pointer, in small steps as a hand would."""
        uris = [pathlib.Path(path).as_uri() for path in paths]
        self.spawn([sys.executable, os.path.join(HERE, "drag_source.py"),
                    str(SCREEN[0] - 300), "100", *uris])
        self.xdotool("search", "--sync", "--onlyvisible", "--name", "^inkforge-drag-source$")
        start = (SCREEN[0] - 200, 200)
        self.xdotool("mousemove", "--sync", *start)
        time.sleep(0.5)  # the source takes input once it is drawn
        self.xdotool("mousedown", "1")
        try:
            steps = 30
            for step in range(1, steps + 1):
                self.xdotool("mousemove", start[0] + (to[0] - start[0]) * step // steps,
                             start[1] + (to[1] - start[1]) * step // steps)
                time.sleep(0.05)
            # The window answers each position; a few more let it settle on accepting.
            for wiggle in (1, 0, 1, 0):
                self.xdotool("mousemove", to[0] + wiggle, to[1])
                time.sleep(0.2)
        finally:
            self.xdotool("mouseup", "1")

    def write(self, relative, text):
        """A file below the session's folder; returns its path."""
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        return path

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
        if self.x_server:
            self.x_server.kill()
            self.x_server.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    # --- the bus --------------------------------------------------------------------------

    def call(self, name, path, interface, method, parameters=None, reply_type=None):
        reply = self.bus.call_sync(name, path, interface, method, parameters,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else None

    def name_has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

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

    # --- windows --------------------------------------------------------------------------

    def windows_of(self, pid):
        """Top-level windows of `pid` with the program's title. Without a tray host the tray
        library's fallback icon is a small window with the same title."""
        pid_atom = self.display.intern_atom("_NET_WM_PID")
        name_atom = self.display.intern_atom("_NET_WM_NAME")
        utf8 = self.display.intern_atom("UTF8_STRING")
        found = []
        for window in self.display.screen().root.query_tree().children:
            try:
                owner = window.get_full_property(pid_atom, Xatom.CARDINAL)
                if not owner or owner.value[0] != pid:
                    continue
                name = window.get_full_property(name_atom, utf8)
                if name and name.value.decode("utf-8", "replace") == TITLE:
                    found.append(window)
            except BadWindow:
                continue
        return found

    def main_window(self, pid):
        """The main window of `pid`, mapped or not, or None."""
        for window in self.windows_of(pid):
            try:
                geometry = window.get_geometry()
            except BadWindow:
                continue
            if geometry.width >= 800 and geometry.height >= 500:
                return window
        return None

    def map_state(self, pid):
        window = self.main_window(pid)
        try:
            return window.get_attributes().map_state if window else None
        except BadWindow:
            return None

    def is_viewable(self, pid):
        return self.map_state(pid) == X.IsViewable

    def is_hidden(self, pid):
        return self.map_state(pid) == X.IsUnmapped

    def viewable_windows(self, pid):
        return [window for window in self.windows_of(pid) if exists(window)
                and window.get_attributes().map_state == X.IsViewable]

    def request_close(self, pid):
        """What a window manager's close button sends: WM_DELETE_WINDOW."""
        window = self.main_window(pid)
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.display.flush()

    def origin(self, pid):
        """The main window's top-left corner on the screen."""
        window = self.main_window(pid)
        at = window.translate_coords(self.display.screen().root, 0, 0)
        return -at.x, -at.y

    def pixels(self, x, y, width, height):
        """The screen's pixels in a rectangle as RGB bytes, three a pixel."""
        image = self.display.screen().root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff)
        data = image.data  # blue, green, red and a spare byte a pixel
        rgb = bytearray(width * height * 3)
        for channel in range(3):
            rgb[channel::3] = data[2 - channel::4]
        return bytes(rgb)

    def wait_until_still(self, pid, quiet=1.0, deadline=DEADLINE):
        """Waits until the main window's pixels have not changed for `quiet` seconds."""
        x, y = self.origin(pid)
        geometry = self.main_window(pid).get_geometry()
        state = {"last": None, "since": time.monotonic()}

        def still():
            now = self.pixels(x, y, geometry.width, geometry.height)
            if now != state["last"]:
                state["last"], state["since"] = now, time.monotonic()
            return time.monotonic() - state["since"] >= quiet

        wait_for("the window to stop changing", still, deadline=deadline, interval=0.2)

    def screenshot(self, path, x=0, y=0, width=SCREEN[0], height=SCREEN[1]):
        """Saves a rectangle of the screen as a PNG (for a person looking into a failure)."""
        pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(self.pixels(x, y, width, height)),
                                                 GdkPixbuf.Colorspace.RGB, False, 8, width,
                                                 height, width * 3)
        pixbuf.savev(path, "png", [], [])
        return path


class SessionTestCase(unittest.TestCase):
    """A fresh session per test; helpers for the first instance and its end."""

    own_display = False

    def setUp(self):
        self.session = Session(own_display=self.own_display)
        self.addCleanup(self.session.close)

    def start_instance(self, *arguments, cwd=None):
        app = self.session.launch(*arguments, cwd=cwd)
        wait_for("the main window", lambda: self.session.is_viewable(app.pid) or app.poll()
                 is not None, deadline=START_DEADLINE)
        self.assertIsNone(app.poll(), "the first instance ended: " + output(app))
        self.assertTrue(self.session.name_has_owner(APP_ID))
        return app

    def hide_by_closing(self, app):
        self.session.request_close(app.pid)
        wait_for("the window to hide", lambda: self.session.is_hidden(app.pid))
        self.assertIsNone(app.poll(), "closing the window ended the program")

    def terminate(self, app):
        """Ends the instance as a session logout does; returns its exit status."""
        app.send_signal(signal.SIGTERM)
        return exit_status(app)

    def config(self):
        return read_json(os.path.join(self.session.env["XDG_CONFIG_HOME"], APP_ID,
                                      "config.json")) or {}

    def booted_vault(self):
        """The vault once the page has saved its configuration at start-up."""
        return wait_for("the page to save its configuration",
                        lambda: self.config().get("vault_path"), deadline=START_DEADLINE)

    def opened_note(self, vault, name):
        """The note's path once the page has recorded it as the open note."""
        note = os.path.join(vault, name)
        opened = self.config().get("last_opened_file")
        return bool(opened) and os.path.realpath(opened) == os.path.realpath(note) and note


# --- processes ------------------------------------------------------------------------------

def output(process):
    try:
        with open(process.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")[-4000:]
    except OSError:
        return ""


def exit_status(process, deadline=DEADLINE):
    try:
        return process.wait(timeout=deadline)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError(f"the program did not end within {deadline:.0f} s") from None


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


def exists(window):
    try:
        window.get_attributes()
        return True
    except BadWindow:
        return False


def read_json(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError):
        return None


def read_text(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return handle.read()
    except OSError:
        return None


# --- the tray item, as a tray host reaches it: (bus name, object path) ---------------------

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def registered_item(record_path):
    """Waits for the first RegisterStatusNotifierItem the fake tray host saw."""

    def first():
        try:
            with open(record_path, encoding="utf-8") as record:
                line = record.readline()
        except OSError:
            return None
        return json.loads(line) if line.endswith("\n") else None

    entry = wait_for("the tray item to register", first)
    service = entry["service"]
    if service.startswith("/"):
        return entry["sender"], service
    return service, "/StatusNotifierItem"


def _item_path(session, name, path="/"):
    try:
        xml = session.call(name, path, "org.freedesktop.DBus.Introspectable", "Introspect",
                           None, "(s)")[0]
    except GLib.Error:
        return None
    node = Gio.DBusNodeInfo.new_for_xml(xml)
    if any(interface.name == ITEM for interface in node.interfaces):
        return path
    for child in node.nodes:
        found = _item_path(session, name, path.rstrip("/") + "/" + child.path)
        if found:
            return found
    return None


def exported_item(session, pid):
    """The tray item `pid` exports on the bus, found without a tray host."""

    def exported():
        name = session.bus_name_of(pid)
        path = _item_path(session, name) if name else None
        return (name, path) if path else None

    return wait_for("the tray item on the session bus", exported, START_DEADLINE, 0.5)


def item_properties(session, item):
    name, path = item
    return session.call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                        GLib.Variant("(s)", (ITEM,)), "(a{sv})")[0]


def menu_entries(session, item):
    """The top level of the tray menu: a list of (id, label, type)."""
    name, _ = item
    menu_path = item_properties(session, item)["Menu"]
    _, layout = session.call(name, menu_path, MENU, "GetLayout",
                             GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return [(child_id, props.get("label", ""), props.get("type", "standard"))
            for child_id, props, _ in layout[2]]


def click(session, item, label):
    name, _ = item
    menu_path = item_properties(session, item)["Menu"]
    ids = [entry_id for entry_id, text, _ in menu_entries(session, item) if text == label]
    if len(ids) != 1:
        raise AssertionError(f"no single menu entry {label!r}")
    session.call(name, menu_path, MENU, "Event",
                 GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), None)


def quit_from_tray(session, app, item, deadline=START_DEADLINE):
    """Chooses "退出" until the program ends (until the page has subscribed, the event has no
    listener; choosing it again is harmless) and returns the exit status."""

    def ended():
        if app.poll() is None:
            try:
                click(session, item, "退出")
            except GLib.Error:  # the item leaves the bus as the program ends
                pass
        try:
            app.wait(timeout=5)
        except subprocess.TimeoutExpired:
            return False
        return True

    wait_for("the program to end after 退出", ended, deadline=deadline, interval=0)
    return app.returncode


def secondary_activate(session, item):
    name, path = item
    session.call(name, path, ITEM, "SecondaryActivate", GLib.Variant("(ii)", (0, 0)), None)


def png_size(path):
    with open(path, "rb") as handle:
        header = handle.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", header[16:24])
