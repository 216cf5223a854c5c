#!/usr/bin/python3
"""Reads and uses a tray item on the session bus the way a tray host does, and prints what it
read as JSON:
    tray_item.py SERVICE properties     every org.kde.StatusNotifierItem property
    tray_item.py SERVICE menu           the menu's items: [{"id", "label", "enabled"}]
    tray_item.py SERVICE click LABEL    sends "clicked" to the menu item with that label
    tray_item.py SERVICE armed LABEL    finds that item, prints "armed", and sends "clicked" to it
                                        as soon as a line arrives on its standard input"""
import json
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ITEM = "org.kde.StatusNotifierItem"


def call(bus, service, path, interface, method, parameters, reply):
    return bus.call_sync(service, path, interface, method, parameters, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NO_AUTO_START, 5000, None).unpack()


def properties(bus, service):
    (found,) = call(bus, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                    "GetAll", GLib.Variant("(s)", (ITEM,)), "(a{sv})")
    # Pixels as lists of byte values.
    return json.loads(json.dumps(found, default=list))


def menu(bus, service):
    path = properties(bus, service)["Menu"]
    _, (_, _, children) = call(bus, service, path, "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return path, [{"id": child[0], "label": child[1].get("label"),
                   "enabled": child[1].get("enabled", True)} for child in children]


def find(bus, service, label):
    path, items = menu(bus, service)
    (item,) = [item for item in items if item["label"] == label]
    return path, item


def send_click(bus, service, path, item):
    call(bus, service, path, "com.canonical.dbusmenu", "Event",
         GLib.Variant("(isvu)", (item["id"], "clicked", GLib.Variant("s", ""),
                                 int(time.time()))), "()")
    return item


def click(bus, service, label):
    return send_click(bus, service, *find(bus, service, label))


def armed(bus, service, label):
    path, item = find(bus, service, label)
    print("armed", flush=True)
    sys.stdin.readline()
    return send_click(bus, service, path, item)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
service, action = sys.argv[1], sys.argv[2]
if action == "properties":
    print(json.dumps(properties(bus, service)))
elif action == "menu":
    print(json.dumps(menu(bus, service)[1]))
elif action == "click":
    print(json.dumps(click(bus, service, sys.argv[3])))
elif action == "armed":
    print(json.dumps(armed(bus, service, sys.argv[3])))
else:
    sys.exit(f"unknown action {action}")
