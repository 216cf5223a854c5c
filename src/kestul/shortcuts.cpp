#include "kestul/shortcuts.h"

#include <cstdio>

#include "kestul/build_settings.h"
#include "kestul/spotlight.h"

namespace kestul {

// Both are built once at start-up, where running out of memory ends the program anyway.
// NOLINTNEXTLINE(cert-err58-cpp)
const shell::Shortcut ToggleShortcut{"toggle", "show or hide kestul", build::toggle_keys()};
// NOLINTNEXTLINE(cert-err58-cpp)
const shell::Shortcut CaptureShortcut{
    "capture", "attach a screenshot of the frontmost window to the next request",
    build::capture_keys()};

ShortcutAction action_for(const shell::Shortcut& shortcut, shell::KeyState state) {
  if (state != shell::KeyState::pressed) {
    return ShortcutAction::none;
  }
  if (shortcut.keys == ToggleShortcut.keys) {
    return ShortcutAction::toggle;
  }
  if (shortcut.keys == CaptureShortcut.keys) {
    return ShortcutAction::capture;
  }
  return ShortcutAction::none;
}

shell::Status Shortcuts::start(shell::Application& app) {
  facility_ = shell::make_global_shortcuts(
      [this, &app](const shell::Shortcut& shortcut, shell::KeyState state) {
        switch (action_for(shortcut, state)) {
          case ShortcutAction::toggle:
            toggle_spotlight(app);
            break;
          case ShortcutAction::capture:
            screenshots_.capture_and_attach();
            break;
          case ShortcutAction::none:
            break;
        }
      },
      [](const std::string& reason) {
        // Launching the program again toggles the window, which a key of the desktop's own can do.
        std::fprintf(stderr,
                     "global shortcuts unavailable: %s. To show and hide kestul with a key, bind "
                     "the key to the command \"kestul\" in the desktop's keyboard settings: "
                     "running it again shows or hides the window.\n",
                     reason.c_str());
      });
  return facility_->register_shortcuts({ToggleShortcut, CaptureShortcut});
}

}  // namespace kestul
