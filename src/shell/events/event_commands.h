#pragma once

#include <span>

#include "shell/bridge/command_table.h"
#include "shell/events/event_hub.h"

namespace shell {

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> event_command_declarations();

void register_event_commands(CommandTable& table, EventHub& hub);

}  // namespace shell
