#pragma once

#include "shell/bridge/command.h"
#include "shell/events/event_hub.h"

namespace shell {

void register_event_commands(CommandTable& table, EventHub& hub);

}  // namespace shell
