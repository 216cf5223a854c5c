#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which window of the desktop a capture takes, and what it is called.
namespace shell {

// X window ids.
using WindowIds = std::vector<std::uint32_t>;

// What the window manager and the X server say about one top-level client window.
struct WindowFacts {
  std::uint32_t window = 0;
  // The names of the atoms in _NET_WM_WINDOW_TYPE, most preferred first; none when unset. An
  // atom that is not one of EWMH's window types may be empty.
  std::optional<std::vector<std::string>> types;
  bool viewable = false;            // mapped, and so are its ancestors
  bool hidden = false;              // _NET_WM_STATE_HIDDEN: minimised or otherwise off screen
  std::optional<std::int64_t> pid;  // _NET_WM_PID, a hint that older toolkits never set
};

// What may name a window's program, as UTF-8 text.
struct WindowNames {
  std::optional<std::string> process;  // the name of the process in _NET_WM_PID
  std::string wm_class;                // WM_CLASS: "instance\0class\0"; empty when unset
  std::optional<std::string> title;    // _NET_WM_NAME, else WM_NAME
};

// An application's ordinary window: its first type that EWMH knows is normal or dialog, or it
// has none of EWMH's types (which window managers take as normal or, for a transient window,
// as dialog). Desktops, docks, menus, tool bars, tooltips,
// notifications and the like are not.
bool is_ordinary(const std::optional<std::vector<std::string>>& types);

// An ordinary window on screen that is not one of `own`. Every X window belongs to a client,
// so any other is another program's, whether or not it names its process.
bool capturable(const WindowFacts& window, const WindowIds& own);

// The first capturable window of a list ordered from front to back.
std::optional<WindowFacts> frontmost_capturable(const std::vector<WindowFacts>& front_to_back,
                                                const WindowIds& own);

// The name of the window's process, else the class part of its WM_CLASS, else its title;
// nothing when none of them is known.
std::optional<std::string> program_name(const WindowNames& names);

}  // namespace shell
