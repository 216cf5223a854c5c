#pragma once

#include <functional>

#include "shell/bridge/command.h"
#include "shell/window/window.h"

namespace shell {

// Window operations for the page, acting on the window the page lives in. Reads answer null
// when there is no window; changes do nothing then.
void register_window_commands(CommandTable& table, const std::function<Window*()>& window);

}  // namespace shell
