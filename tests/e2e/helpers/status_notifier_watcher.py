#!/usr/bin/python3
"""A desktop's tray as a program sees it on the session bus: a StatusNotifierWatcher that
takes the items' registrations and, like the tray host beside it, follows each registered
item's tooltip. Prints one line for each event, as it happens:
    ready                                   the watcher's name is owned
    registered SERVICE                      an item registered
    new-tooltip SERVICE NANOSECONDS         an item's NewToolTip arrived (CLOCK_MONOTONIC)"""
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from bus_name import own_name  # noqa: E402

NAME = "org.kde.StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
INTERFACE = Gio.DBusNodeInfo.new_for_xml(
    """<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
      <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
      <signal name="StatusNotifierHostRegistered"/>
    </interface></node>"""
).interfaces[0]

items = []


def say(*words):
    print(*words, flush=True)


def follow(bus, service):
    def tooltip_changed(*_):
        say("new-tooltip", service, time.monotonic_ns())

    bus.signal_subscribe(service, "org.kde.StatusNotifierItem", "NewToolTip", ITEM_PATH, None,
                         Gio.DBusSignalFlags.NONE, tooltip_changed)


def call(bus, _sender, _path, _interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = parameters.unpack()
        items.append(service)
        follow(bus, service)
        say("registered", service)
        bus.emit_signal(None, "/StatusNotifierWatcher", NAME, "StatusNotifierItemRegistered",
                        GLib.Variant("(s)", (service,)))
    invocation.return_value(None)


def get(_bus, _sender, _path, _interface, name):
    return {
        "RegisteredStatusNotifierItems": GLib.Variant("as", items),
        "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
        "ProtocolVersion": GLib.Variant("i", 0),
    }[name]


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/StatusNotifierWatcher", INTERFACE, call, get, None)
loop = GLib.MainLoop()
own_name(bus, NAME, loop, lambda: say("ready"))
loop.run()
