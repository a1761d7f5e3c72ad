"""The program's tray item as a tray host sees it on the session bus."""

import json
import struct

from gi.repository import GLib

from launch_support import wait_for

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def registered_item(record_path):
    """Waits for the first RegisterStatusNotifierItem and returns (bus name, object path)."""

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
    entries = []
    for child in layout[2]:
        child_id, props, _ = child
        entries.append((child_id, props.get("label", ""), props.get("type", "standard")))
    return entries


def click(session, item, label):
    name, _ = item
    menu_path = item_properties(session, item)["Menu"]
    ids = [entry_id for entry_id, text, _ in menu_entries(session, item) if text == label]
    if len(ids) != 1:
        raise AssertionError(f"no single menu entry {label!r}")
    session.call(name, menu_path, MENU, "Event",
                 GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), None)


def secondary_activate(session, item):
    name, path = item
    session.call(name, path, ITEM, "SecondaryActivate", GLib.Variant("(ii)", (0, 0)), None)


def png_size(path):
    with open(path, "rb") as handle:
        header = handle.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", header[16:24])
