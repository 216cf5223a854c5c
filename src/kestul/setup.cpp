#include "kestul/setup.h"

#include "kestul/spotlight.h"

namespace kestul {

shell::Status setup(shell::Application& app, Shortcuts& shortcuts) {
  if (shell::Status registered = shortcuts.start(app); !registered) {
    return registered;
  }
  shell::Window* window = app.window(kMainWindow);
  if (window == nullptr) {
    return shell::Status::failure("the window \"main\" does not exist");
  }
  // Visible since creation: only placed here, neither shown nor focused again.
  apply_spotlight_placement(*window);
  install_focus_handler(*window);
  return shell::success();
}

}  // namespace kestul
