"""What each of the tests' bus peers does to be found: owns its well-known name on the session
bus, says so once it has it, and stops when it loses it."""
import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def own_name(bus, name, loop, ready=lambda: print("ready", flush=True)):
    """Owns `name` on `bus`: calls `ready` once it has it, and ends `loop` if it loses it."""
    Gio.bus_own_name_on_connection(
        bus,
        name,
        Gio.BusNameOwnerFlags.NONE,
        lambda *_: ready(),
        lambda *_: GLib.idle_add(loop.quit),
    )
