"""What the window tests share: one test's own home folder and private session bus, inside the
X display of the surrounding session (scripts/session.sh), and polling with a deadline."""

import os
import subprocess
import time

from gi.repository import Gio

APP_ID = "com.velmora.inkforge"
TITLE = "Scrivlet · Inkforge"

# Generous: the first start of a web view on a loaded two-core machine is slow.
START_DEADLINE = 120.0
DEADLINE = 60.0

# The project's test bus: it starts no services on demand (no desktop portal mounting
# folders in the temporary home); whatever a test needs, it starts itself.
BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                          "session-bus.conf")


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


def session_environment(root):
    """The program's whole environment: a fresh home below `root`, the surrounding display."""
    home = os.path.join(root, "home")
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "DISPLAY": os.environ["DISPLAY"],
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
