#pragma once

#include <span>

#include "shell/app/application.h"

namespace kestul {

// These commands as declared: names, permissions, argument keys.
std::span<const shell::CommandDeclaration> window_host_command_declarations();

// The commands of kestul's own that the interface calls by name.
void register_window_host_commands(shell::Application& app);

}  // namespace kestul
