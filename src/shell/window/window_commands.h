#pragma once

#include <functional>
#include <span>

#include "shell/bridge/command_table.h"
#include "shell/window/window.h"

namespace shell {

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> window_command_declarations();

// Window operations for the page, acting on the window the page lives in. Reads answer null
// when there is no window; changes do nothing then.
void register_window_commands(CommandTable& table, const std::function<Window*()>& window);

}  // namespace shell
