#include "kestul/setup.h"

#include "kestul/spotlight.h"
#include "kestul/tray.h"

namespace kestul {

shell::Status setup(shell::Application& app, shell::Tray& tray, UpdateCheck& update_check,
                    Shortcuts& shortcuts, const SpotlightPin& pin) {
  if (shell::Status added = setup_tray(app, tray); !added) {
    return added;
  }
  update_check.start();  // off the main thread; nothing here waits for it
  if (shell::Status registered = shortcuts.start(app); !registered) {
    return registered;
  }
  shell::Window* window = app.window(kMainWindow);
  if (window == nullptr) {
    return shell::Status::failure("the window \"main\" does not exist");
  }
  // Visible since creation: only placed here, neither shown nor focused again.
  apply_spotlight_placement(*window);
  pin.hide_on_focus_loss(*window);
  return shell::success();
}

}  // namespace kestul
