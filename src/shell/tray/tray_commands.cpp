/*
 * Passes statuses reported by the page on to the tray: the handler has `tooltip_for` turn the text
 * into a tooltip and sets it on the display's icon.
 */
#include "shell/tray/tray_commands.h"

#include <array>
#include <utility>

namespace shell {
namespace {

constexpr std::array kCommands = {
    CommandDeclaration{
        "set_tray_status", "tray:default", Execution::main_thread, {"status: string"}},
};

}  // namespace

std::span<const CommandDeclaration> tray_command_declarations() { return kCommands; }

void register_tray_commands(CommandTable& table, Tray& tray, TrayStatusDisplay display) {
  table.declare(kCommands);
  // The handler keeps a reference to `tray`, which must therefore outlive it; the display moves
  // in.
  table.handle("set_tray_status",
               [&tray, display = std::move(display)](const Args& args) -> Answer {
                 const std::string status = args.text("status");
                 // Looked up at each call, so an icon added after registration is found.
                 if (TrayIcon* icon = tray.find(display.icon_id)) {
                   icon->set_tooltip(display.tooltip_for(status));
                 }
                 return Json();
               });
}

}  // namespace shell
