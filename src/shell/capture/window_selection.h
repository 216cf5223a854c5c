#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which window of the desktop a capture takes.
namespace shell {

// What the window manager and the X server say about one top-level client window.
struct WindowFacts {
  std::uint32_t window = 0;
  // The names of the atoms in _NET_WM_WINDOW_TYPE, most preferred first; none when unset. An
  // atom that is not one of EWMH's window types may be empty.
  std::optional<std::vector<std::string>> types;
  bool viewable = false;            // mapped, and so are its ancestors
  bool hidden = false;              // _NET_WM_STATE_HIDDEN: minimised or otherwise off screen
  std::optional<std::int64_t> pid;  // _NET_WM_PID
};

// An application's ordinary window: its first type that EWMH knows is normal or dialog, or it
// has none of EWMH's types (which window managers take as normal or, for a transient window,
// as dialog). Desktops, docks, menus, tool bars, tooltips,
// notifications and the like are not.
bool is_ordinary(const std::optional<std::vector<std::string>>& types);

// An ordinary window on screen that a process other than `own_pid` claims as its own.
bool capturable(const WindowFacts& window, std::int64_t own_pid);

// The first capturable window of a list ordered from front to back.
std::optional<WindowFacts> frontmost_capturable(const std::vector<WindowFacts>& front_to_back,
                                                std::int64_t own_pid);

}  // namespace shell
