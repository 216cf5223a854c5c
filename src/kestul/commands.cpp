#include "kestul/commands.h"

#include <span>

#include "kestul/local_llm/commands.h"
#include "kestul/spotlight.h"
#include "kestul/spotlight_commands.h"
#include "kestul/tray.h"
#include "shell/events/event_commands.h"
#include "shell/notifications/notification_commands.h"
#include "shell/opener/opener_commands.h"
#include "shell/paths/path_commands.h"
#include "shell/process/process_commands.h"
#include "shell/secrets/secret_commands.h"
#include "shell/store/store_commands.h"
#include "shell/tray/tray_commands.h"
#include "shell/window/window_commands.h"

namespace kestul {

void register_commands(shell::Application& app, const Facilities& facilities) {
  shell::CommandTable& table = app.commands();
  shell::register_event_commands(table, app.events());
  shell::register_window_commands(table, [&app] { return app.window(kMainWindow); });
  shell::register_process_commands(table, facilities.processes);
  shell::register_opener_commands(table);
  shell::register_path_commands(table, facilities.resources);
  shell::register_store_commands(table, facilities.store);
  shell::register_secret_commands(table, facilities.secrets);
  shell::register_notification_commands(table, facilities.notifications);
  shell::register_tray_commands(table, facilities.tray, {kTrayIcon, tray_tooltip});
  register_spotlight_commands(app, facilities.spotlight_pin);
  local_llm::register_local_llm_commands(table, facilities.model_workers);
}

std::vector<shell::CommandDeclaration> command_declarations() {
  std::vector<shell::CommandDeclaration> all;
  for (const std::span<const shell::CommandDeclaration> facility : {
           shell::event_command_declarations(),
           shell::window_command_declarations(),
           shell::process_command_declarations(),
           shell::opener_command_declarations(),
           shell::path_command_declarations(),
           shell::store_command_declarations(),
           shell::secret_command_declarations(),
           shell::notification_command_declarations(),
           shell::tray_command_declarations(),
           spotlight_command_declarations(),
           local_llm::local_llm_command_declarations(),
       }) {
    all.insert(all.end(), facility.begin(), facility.end());
  }
  return all;
}

}  // namespace kestul
