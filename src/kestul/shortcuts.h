#pragma once

#include <memory>

#include "kestul/screenshot.h"
#include "shell/app/application.h"
#include "shell/core/result.h"
#include "shell/shortcuts/global_shortcuts.h"

// kestul's two global shortcuts and what they do.
namespace kestul {

// Shows or hides the window (Super+Shift+Space; the build's KESTUL_TOGGLE_SHORTCUT).
extern const shell::Shortcut ToggleShortcut;
// Attaches a picture of the frontmost other program's window to the next request
// (Super+Shift+J; the build's KESTUL_CAPTURE_SHORTCUT).
extern const shell::Shortcut CaptureShortcut;

enum class ShortcutAction { none, toggle, capture };

// Presses of the two shortcuts act; releases and other combinations do nothing.
ShortcutAction action_for(const shell::Shortcut& shortcut, shell::KeyState state);

class Shortcuts {
 public:
  explicit Shortcuts(Screenshots& screenshots) : screenshots_(screenshots) {}

  // Builds the facility with the handler, then registers the toggle shortcut and the capture
  // shortcut; they stay registered for the life of the program.
  shell::Status start(shell::Application& app);

 private:
  Screenshots& screenshots_;
  std::unique_ptr<shell::GlobalShortcuts> facility_;
};

}  // namespace kestul
