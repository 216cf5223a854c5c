#pragma once

#include "shell/app/application.h"

namespace kestul {

// The commands of kestul's own that the interface calls by name.
void register_window_host_commands(shell::Application& app);

}  // namespace kestul
