#!/usr/bin/python3
"""The desktop portal's global shortcuts, as a Wayland desktop offers them: owns
org.freedesktop.portal.Desktop on the session bus it is given and serves
org.freedesktop.portal.GlobalShortcuts (CreateSession, BindShortcuts, and the Activated and
Deactivated signals), answering each request through its Request object's Response signal.

Prints "ready" once it owns the name, then one line "bound ID TRIGGER" for each shortcut a
program binds (TRIGGER: its preferred trigger). Reads commands from standard input, one a line:
"activate ID" and "deactivate ID" send the signal for that shortcut to the session that bound
it. Ends when standard input closes."""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from bus_name import own_name  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.GlobalShortcuts"

INTROSPECTION = Gio.DBusNodeInfo.new_for_xml(
    """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
).interfaces[0]

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
sessions = {}  # session handle -> the unique name of the program that opened it


def sender_part(sender):
    return sender[1:].replace(".", "_")


def respond(sender, request, results):
    # After the method's own answer, as a portal does once the user has decided.
    GLib.idle_add(
        lambda: bus.emit_signal(
            sender,
            request,
            "org.freedesktop.portal.Request",
            "Response",
            GLib.Variant("(ua{sv})", (0, results)),
        )
        and False
    )


def on_call(_connection, sender, _path, _interface, method, parameters, invocation):
    if method == "CreateSession":
        (options,) = parameters.unpack()
        request = f"{PATH}/request/{sender_part(sender)}/{options['handle_token']}"
        session = f"{PATH}/session/{sender_part(sender)}/{options['session_handle_token']}"
        sessions[session] = sender
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(sender, request, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = parameters.unpack()
        if sessions.get(session) != sender:
            invocation.return_dbus_error(
                "org.freedesktop.portal.Error.NotAllowed", "not your session"
            )
            return
        request = f"{PATH}/request/{sender_part(sender)}/{options['handle_token']}"
        invocation.return_value(GLib.Variant("(o)", (request,)))
        bound = []
        for shortcut_id, details in shortcuts:
            trigger = details.get("preferred_trigger", "")
            print(f"bound {shortcut_id} {trigger}", flush=True)
            bound.append(
                (
                    shortcut_id,
                    {
                        "description": GLib.Variant("s", details.get("description", "")),
                        "trigger_description": GLib.Variant("s", trigger),
                    },
                )
            )
        respond(sender, request, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})


def on_get_property(_connection, _sender, _path, _interface, name):
    return GLib.Variant("u", 1) if name == "version" else None


def send(command):
    words = command.split()
    if len(words) != 2 or words[0] not in ("activate", "deactivate"):
        print(f"unknown command: {command}", file=sys.stderr, flush=True)
        return
    signal = "Activated" if words[0] == "activate" else "Deactivated"
    timestamp = GLib.get_monotonic_time() // 1000
    for session, owner in sessions.items():
        bus.emit_signal(
            owner,
            PATH,
            INTERFACE,
            signal,
            GLib.Variant("(osta{sv})", (session, words[1], timestamp, {})),
        )


pending = b""


def on_input(fd, _condition):
    global pending
    chunk = os.read(fd, 4096)
    if not chunk:
        loop.quit()
        return False
    pending += chunk
    *lines, pending = pending.split(b"\n")
    for line in lines:
        send(line.decode())
    return True


bus.register_object(PATH, INTROSPECTION, on_call, on_get_property, None)
loop = GLib.MainLoop()
own_name(bus, NAME, loop)
GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
