#include "kestul/setup.h"

#include "kestul/spotlight.h"
#include "kestul/tray.h"

namespace kestul {

shell::Status setup(shell::Application& app, shell::Tray& tray) {
  if (shell::Status added = setup_tray(app, tray); !added) {
    return added;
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
