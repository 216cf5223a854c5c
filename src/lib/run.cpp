#include "lib/run.h"

#include "lib/config.h"
#include "lib/host_commands.h"
#include "lib/setup.h"
#include "window/spotlight.h"

namespace kestul {

int run(int argc, char** argv) {
  Configuration config = make_configuration();
  shell::Application app(config.application);
  register_window_host_commands(app);
  app.on_setup([](shell::Application& app) { return setup(app); });
  // Launching the program again while it runs shows or hides the window, like the shortcut.
  app.on_reopen([](shell::Application& app) { toggle_spotlight(app); });
  return app.run(argc, argv);
}

}  // namespace kestul
