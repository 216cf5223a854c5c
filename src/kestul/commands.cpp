/*
 * Ties the page's commands to what answers them through one constant table, whose rows pair a
 * facility's declarations with a function that registers its handlers. At program start
 * register_commands walks the table with the live facilities; command_declarations walks the same
 * rows without any, so what the build reads and what the program installs cannot list different
 * facilities. The events are a separate list, written out by hand and not fed by the table.
 */
#include "kestul/commands.h"

#include <array>
#include <span>

#include "kestul/local_llm/commands.h"
#include "kestul/screenshot.h"
#include "kestul/spotlight.h"
#include "kestul/spotlight_commands.h"
#include "kestul/tray.h"
#include "shell/deeplink/deep_links.h"
#include "shell/dragdrop/drag_event.h"
#include "shell/events/event_commands.h"
#include "shell/events/exit_handover.h"
#include "shell/notifications/notification_commands.h"
#include "shell/opener/opener_commands.h"
#include "shell/paths/path_commands.h"
#include "shell/process/process_commands.h"
#include "shell/secrets/secret_commands.h"
#include "shell/store/store_commands.h"
#include "shell/tray/tray_commands.h"
#include "shell/window/focus_event.h"
#include "shell/window/window_commands.h"

namespace kestul {
namespace {

using shell::Application;

// A facility's commands: their declarations, and the registration of their handlers with what
// they work on.
struct FacilityCommands {
  // Kept as a function to call, not as its span, so that building the constexpr table calls none
  // of them.
  std::span<const shell::CommandDeclaration> (*declarations)();
  // A plain function pointer, so the lambdas in the table can capture nothing: whatever a handler
  // works on must come in through `app` or `facilities`.
  void (*add)(Application& app, const Facilities& facilities);
};

// Every facility the page may call, the shell's and kestul's own, once.
constexpr std::array kFacilityCommands = {
    FacilityCommands{shell::event_command_declarations,
                     [](Application& app, const Facilities& /*facilities*/) {
                       shell::register_event_commands(app.commands(), app.events());
                     }},
    FacilityCommands{shell::window_command_declarations,
                     [](Application& app, const Facilities& /*facilities*/) {
                       // The handlers get a function that looks the window up when they call it,
                       // not a window fetched now, because run() registers the commands before
                       // app.run(). It holds `app` by reference, so the application must outlive
                       // it.
                       shell::register_window_commands(app.commands(),
                                                       [&app] { return app.window(kMainWindow); });
                     }},
    FacilityCommands{shell::process_command_declarations,
                     [](Application& app, const Facilities& facilities) {
                       shell::register_process_commands(app.commands(), facilities.processes);
                     }},
    FacilityCommands{shell::opener_command_declarations,
                     [](Application& app, const Facilities& /*facilities*/) {
                       shell::register_opener_commands(app.commands());
                     }},
    FacilityCommands{shell::path_command_declarations,
                     [](Application& app, const Facilities& facilities) {
                       shell::register_path_commands(app.commands(), facilities.resources);
                     }},
    FacilityCommands{shell::store_command_declarations,
                     [](Application& app, const Facilities& facilities) {
                       shell::register_store_commands(app.commands(), facilities.store);
                     }},
    FacilityCommands{shell::secret_command_declarations,
                     [](Application& app, const Facilities& facilities) {
                       shell::register_secret_commands(app.commands(), facilities.secrets);
                     }},
    FacilityCommands{shell::notification_command_declarations,
                     [](Application& app, const Facilities& facilities) {
                       shell::register_notification_commands(app.commands(),
                                                             facilities.notifications);
                     }},
    FacilityCommands{
        shell::tray_command_declarations,
        [](Application& app, const Facilities& facilities) {
          shell::register_tray_commands(app.commands(), facilities.tray, {kTrayIcon, tray_tooltip});
        }},
    FacilityCommands{spotlight_command_declarations,
                     [](Application& app, const Facilities& facilities) {
                       // Takes the whole application where the other rows pass its command table,
                       // and the same pin that run() hands to setup().
                       register_spotlight_commands(app, facilities.spotlight_pin);
                     }},
    FacilityCommands{local_llm::local_llm_command_declarations,
                     [](Application& app, const Facilities& facilities) {
                       // Leaves the bridge argument at its default, so the handlers call the
                       // library functions that ModelBridge names.
                       local_llm::register_local_llm_commands(app.commands(),
                                                              facilities.model_workers);
                     }},
};

}  // namespace

// run() passes a temporary Facilities, so a handler must not keep a reference to the struct or to
// its `resources` path, which is held by value. The other members refer to objects that outlive
// this call.
void register_commands(Application& app, const Facilities& facilities) {
  for (const FacilityCommands& facility : kFacilityCommands) {
    facility.add(app, facilities);
  }
}

std::vector<shell::CommandDeclaration> command_declarations() {
  std::vector<shell::CommandDeclaration> all;
  for (const FacilityCommands& facility : kFacilityCommands) {
    const auto declared = facility.declarations();
    // Appends in table order: the local_llm row comes last, so the list ends with
    // local_llm_availability and local_llm_generate. Nothing here drops a name declared twice.
    all.insert(all.end(), declared.begin(), declared.end());
  }
  return all;
}

// A new event has to be added here as well as where it is emitted, or the build writes no listener
// for it.
std::vector<shell::EventDeclaration> event_declarations() {
  return {shell::kProcessEvent,
          shell::kWindowFocusEvent,
          shell::kDragDropEvent,
          shell::kDeepLinkEvent,
          shell::ExitHandover::kExitRequested,
          shell::ExitHandover::kExitReady,
          kScreenshotEvent};
}

}  // namespace kestul
