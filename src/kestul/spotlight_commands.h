#pragma once

#include <span>

#include "kestul/spotlight.h"
#include "shell/app/application.h"

namespace kestul {

// These commands as declared: names, permissions, argument keys.
std::span<const shell::CommandDeclaration> spotlight_command_declarations();

// The spotlight window's commands that the interface calls by name.
void register_spotlight_commands(shell::Application& app, SpotlightPin& pin);

}  // namespace kestul
