#include "kestul/setup.h"

#include "kestul/spotlight.h"

namespace kestul {

shell::Status setup(shell::Application& app, UpdateCheck& update_check) {
  update_check.start();  // off the main thread; nothing here waits for it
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
