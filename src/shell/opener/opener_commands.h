#pragma once

#include <span>

#include "shell/bridge/command_table.h"

namespace shell {

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> opener_command_declarations();

// `shell|open {url}`: opens an allowed address with the desktop's default handler.
void register_opener_commands(CommandTable& table);

}  // namespace shell
