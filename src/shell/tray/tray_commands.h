#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/bridge/command_table.h"
#include "shell/tray/tray.h"

namespace shell {

// How the statuses the page reports show in the tray: on which icon, with which tooltip.
struct TrayStatusDisplay {
  std::string icon_id;
  std::function<std::string(std::string_view status)> tooltip_for;
};

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> tray_command_declarations();

// The host command `set_tray_status`: sets the icon's tooltip for the status; without the
// icon it changes nothing. Answers null.
void register_tray_commands(CommandTable& table, Tray& tray, TrayStatusDisplay display);

}  // namespace shell
