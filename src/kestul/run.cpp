#include "kestul/run.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kestul/commands.h"
#include "kestul/config.h"
#include "kestul/screenshot.h"
#include "kestul/setup.h"
#include "kestul/shortcuts.h"
#include "kestul/spotlight.h"
#include "kestul/update_check.h"
#include "shell/deeplink/deep_links.h"
#include "shell/paths/resource_paths.h"
#include "shell/process/process_commands.h"

namespace kestul {

int run(int argc, char** argv) {
  Configuration config = make_configuration();
  shell::Result<std::filesystem::path> resources = shell::resource_dir();
  if (!resources) {
    std::fprintf(stderr, "error while building application: %s\n", resources.error().c_str());
    return 101;
  }
  // Outlives the application, whose workers may still be showing a notification.
  const shell::Notifications notifications(config.application.product_name);
  // Outlives the application, whose window asks it on every change of focus.
  SpotlightPin spotlight_pin;
  shell::Application app(config.application);
  shell::Tray tray(config.application.id);
  shell::ProcessFacility processes(*resources, config.spawnable_programs,
                                   shell::process_event_sink(app.events()));
  shell::KeyValueStore store(shell::data_dir(config.application.id));
  const shell::SecretStore secrets(config.application.id, config.application.product_name);
  shell::WorkerPool model_workers;
  shell::DeepLinks deep_links(app.events());
  register_commands(app, Facilities{*resources, processes, store, secrets, model_workers, tray,
                                    notifications, spotlight_pin});

  Screenshots screenshots(app);
  Shortcuts shortcuts(screenshots);
  // The tree the program runs from is the one an update replaces, if it is an installed one.
  config.updater.install_dir = *resources;
  UpdateCheck update_check(config.updater);
  app.on_setup([&tray, &update_check, &shortcuts, &spotlight_pin](shell::Application& app) {
    return setup(app, tray, update_check, shortcuts, spotlight_pin);
  });
  // The page saves a while after its last change; whatever it changed since is saved on the
  // way out, so nothing the user saw is lost.
  app.on_before_quit([&store, &secrets](std::function<void()> finished) {
    // The way out waits for the commands under way; a keychain call may wait for ever.
    secrets.cancel_pending();
    store.save_changed(std::move(finished));
  });
  // Launching the program again while it runs shows or hides the window, like the shortcut.
  app.on_reopen([](shell::Application& app) { toggle_spotlight(app); });
  // Opened with "kestul:" URLs, the program tells the page and shows no change.
  app.on_open([&deep_links](shell::Application& /*app*/, const std::vector<std::string>& urls) {
    deep_links.opened(urls);
  });
  return app.run(argc, argv);
}

}  // namespace kestul
