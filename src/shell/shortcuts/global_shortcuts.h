#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/result.h"

namespace shell {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool super = false;
  bool shift = false;
  bool operator==(const Modifiers&) const = default;
};

// Modifiers held with one key. The key is a position on the keyboard, named by its code in the
// W3C UI Events list ("Space", "KeyJ" …): the same key whatever layout is active. A
// combination with any further modifier held is another combination.
struct KeyCombination {
  Modifiers modifiers;
  std::string key;
  bool operator==(const KeyCombination&) const = default;
};

struct Shortcut {
  std::string id;           // stable name, e.g. "toggle"
  std::string description;  // what it does, for desktops that list an application's shortcuts
  KeyCombination keys;
};

enum class KeyState { pressed, released };

// Shortcuts that work whichever program has the focus. Events come on the main thread, one per
// press and one per release; a key held down is one press, however long it repeats.
class GlobalShortcuts {
 public:
  using Handler = std::function<void(const Shortcut& shortcut, KeyState state)>;
  // Called at most once, with the reason, when the desktop turns out not to bind them.
  using Unavailable = std::function<void(const std::string& reason)>;

  GlobalShortcuts() = default;
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;
  virtual ~GlobalShortcuts() = default;

  // Registers the shortcuts in order; fails with the first one the system refuses. Where the
  // desktop binds them later, success means that they were asked for.
  virtual Status register_shortcuts(const std::vector<Shortcut>& shortcuts) = 0;
};

// The session's way to global shortcuts: key grabs on X11. In a Wayland session, where X11
// grabs see keys only while an X11 window has the focus, the desktop portal binds them, and
// `unavailable` hears when there is none. Main thread only.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts(GlobalShortcuts::Handler handler,
                                                       GlobalShortcuts::Unavailable unavailable);

}  // namespace shell
