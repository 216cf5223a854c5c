#!/usr/bin/python3
"""A desktop's notification server on the session bus (org.freedesktop.Notifications) that
shows nothing and prints each notification it is asked to show, one JSON object a line:
{"app": APP_NAME, "title": SUMMARY, "body": BODY}. Prints "ready" once it owns the name."""
import json

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from bus_name import own_name  # noqa: E402

NAME = "org.freedesktop.Notifications"
INTERFACE = Gio.DBusNodeInfo.new_for_xml(
    """<node><interface name="org.freedesktop.Notifications">
      <method name="Notify">
        <arg type="s" direction="in"/><arg type="u" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
        <arg type="u" direction="out"/>
      </method>
      <method name="CloseNotification"><arg type="u" direction="in"/></method>
      <method name="GetCapabilities"><arg type="as" direction="out"/></method>
      <method name="GetServerInformation">
        <arg type="s" direction="out"/><arg type="s" direction="out"/>
        <arg type="s" direction="out"/><arg type="s" direction="out"/>
      </method>
      <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
      <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    </interface></node>"""
).interfaces[0]

shown = 0


def call(_bus, _sender, _path, _interface, method, parameters, invocation):
    global shown
    if method == "Notify":
        app, _replaces, _icon, title, body = parameters.unpack()[:5]
        print(json.dumps({"app": app, "title": title, "body": body}), flush=True)
        shown += 1
        invocation.return_value(GLib.Variant("(u)", (shown,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "kestul tests", "1", "1.2")))
    else:
        invocation.return_value(None)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/freedesktop/Notifications", INTERFACE, call, None, None)
loop = GLib.MainLoop()
own_name(bus, NAME, loop)
loop.run()
