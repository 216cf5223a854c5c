#!/usr/bin/python3
"""A window of another program that lets the pointer drag files out of it, as a file manager
does: drag_source.py TITLE PATH... offers the paths as a text/uri-list. Prints "ready" once
it is on screen and "drag-end" when a drag ends."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

title, paths = sys.argv[1], sys.argv[2:]
uris = [GLib.filename_to_uri(path, None) for path in paths]

window = Gtk.Window(title=title)
window.set_default_size(160, 120)
window.move(20, 20)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drag me"))
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
area.drag_source_add_uri_targets()
area.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
area.connect("drag-end", lambda *_: print("drag-end", flush=True))
window.connect("map-event", lambda *_: print("ready", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
