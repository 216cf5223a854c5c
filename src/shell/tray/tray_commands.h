#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/bridge/command.h"
#include "shell/tray/tray.h"

namespace shell {

// How the statuses the page reports show in the tray: on which icon, with which tooltip.
struct TrayStatusDisplay {
  std::string icon_id;
  std::function<std::string(std::string_view status)> tooltip_for;
};

// The host command `set_tray_status`: sets the icon's tooltip for the status; without the
// icon it changes nothing. Answers null.
void register_tray_commands(CommandTable& table, Tray& tray, TrayStatusDisplay display);

}  // namespace shell
