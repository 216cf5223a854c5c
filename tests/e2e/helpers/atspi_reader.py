#!/usr/bin/env python3
"""Reads a program's accessibility tree from the AT-SPI bus, as a screen reader does.

  atspi_reader.py tree APP   prints APP's tree as JSON: one object per node, in document order
  atspi_reader.py events     prints "ready" once it listens, then one JSON line per event of
                             focus, text and children that the bus carries, until it is ended

The bus is the one AT_SPI_BUS_ADDRESS names.
"""
import json
import signal
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# libatspi 2.46 marks the action's name as deprecated without offering its successor.
warnings.filterwarnings("ignore", category=DeprecationWarning)

# Deeper than any page of the program; a cycle in a broken tree ends here.
MAX_DEPTH = 60

STATES = {
    "focusable": Atspi.StateType.FOCUSABLE,
    "focused": Atspi.StateType.FOCUSED,
    "showing": Atspi.StateType.SHOWING,
    "enabled": Atspi.StateType.ENABLED,
    "checked": Atspi.StateType.CHECKED,
    "read_only": Atspi.StateType.READ_ONLY,
    "busy": Atspi.StateType.BUSY,
}


def text_of(node, interfaces):
    if "Text" not in interfaces:
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) or ""


def actions_of(node, interfaces):
    if "Action" not in interfaces:
        return []
    return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]


def described(node):
    """What a screen reader learns of one node."""
    states = node.get_state_set()
    interfaces = node.get_interfaces()
    return {
        "role": node.get_role_name(),
        "name": node.get_name() or "",
        "description": node.get_description() or "",
        "text": text_of(node, interfaces),
        "attributes": node.get_attributes() or {},
        "actions": actions_of(node, interfaces),
        **{key: states.contains(state) for key, state in STATES.items()},
    }


def walk(node, depth, out):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        entry = described(node)
        count = node.get_child_count()
    except GLib.Error:
        return  # gone while being read
    entry["depth"] = depth
    out.append(entry)
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        walk(child, depth + 1, out)


def tree(app_name):
    desktop = Atspi.get_desktop(0)
    out = []
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name() == app_name:
            walk(app, 0, out)
    print(json.dumps(out))


EVENTS = [
    "object:state-changed:focused",
    "object:text-changed:insert",
    "object:children-changed:add",
]


def events():
    def report(event):
        try:
            entry = {"type": event.type, "detail1": event.detail1, "source": described(event.source)}
            data = event.any_data
            if isinstance(data, str):
                entry["inserted"] = data
            elif isinstance(data, Atspi.Accessible):
                entry["child"] = described(data)
        except GLib.Error:
            return
        print(json.dumps(entry), flush=True)

    listener = Atspi.EventListener.new(report)
    for kind in EVENTS:
        listener.register(kind)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Atspi.event_quit)
    print("ready", flush=True)
    Atspi.event_main()


def main():
    Atspi.init()
    if sys.argv[1:2] == ["tree"] and len(sys.argv) == 3:
        tree(sys.argv[2])
    elif sys.argv[1:] == ["events"]:
        events()
    else:
        sys.exit(__doc__)


main()
