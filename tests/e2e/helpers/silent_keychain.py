#!/usr/bin/python3
"""A keychain that never answers, like one stuck behind an unlock prompt: owns the Secret
Service's name on the session bus it is given and swallows every call made to it. Prints
"ready" once it owns the name; the calls it held get an error from the bus when it ends."""
import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from bus_name import own_name  # noqa: E402

NAME = "org.freedesktop.secrets"


def swallow(_connection, message, incoming):
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        return None
    return message


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.add_filter(swallow)
loop = GLib.MainLoop()
own_name(bus, NAME, loop)
loop.run()
