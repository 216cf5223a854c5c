#include "kestul/run.h"

#include <cstdio>

#include "kestul/config.h"
#include "kestul/host_commands.h"
#include "kestul/setup.h"
#include "kestul/local_llm/commands.h"
#include "shell/opener/opener_commands.h"
#include "shell/paths/path_commands.h"
#include "shell/paths/resource_paths.h"
#include "shell/process/process_commands.h"
#include "shell/secrets/secret_commands.h"
#include "shell/store/store_commands.h"
#include "kestul/spotlight.h"

namespace kestul {

int run(int argc, char** argv) {
  Configuration config = make_configuration();
  shell::Result<std::filesystem::path> resources = shell::resource_dir();
  if (!resources) {
    std::fprintf(stderr, "error while building application: %s\n", resources.error().c_str());
    return 101;
  }
  shell::Application app(config.application);
  shell::CommandTable& commands = app.commands();

  // Facilities, in the order the page may rely on: processes and opening URLs, then the
  // key-value store.
  shell::ProcessFacility processes(*resources, config.spawnable_programs,
                                   shell::process_event_sink(app.events()));
  shell::register_process_commands(commands, processes);
  shell::register_opener_commands(commands);
  shell::register_path_commands(commands, *resources);
  shell::KeyValueStore store(shell::data_dir(config.application.id));
  shell::register_store_commands(commands, store);

  // kestul's own commands.
  register_window_host_commands(app);
  const shell::SecretStore secrets(config.application.id, config.application.product_name);
  shell::register_secret_commands(commands, secrets);
  local_llm::register_local_llm_commands(commands);

  app.on_setup([](shell::Application& app) { return setup(app); });
  // The page saves a while after its last change; whatever it changed since is saved on the
  // way out, so nothing the user saw is lost.
  app.on_before_quit(
      [&store](std::function<void()> finished) { store.save_changed(std::move(finished)); });
  // Launching the program again while it runs shows or hides the window, like the shortcut.
  app.on_reopen([](shell::Application& app) { toggle_spotlight(app); });
  return app.run(argc, argv);
}

}  // namespace kestul
