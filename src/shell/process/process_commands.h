#pragma once

#include <span>

#include "shell/bridge/command_table.h"
#include "shell/events/event_hub.h"
#include "shell/process/process_facility.h"

namespace shell {

// Delivers process events to the page as "process" events.
ProcessFacility::EventSink process_event_sink(EventHub& events);

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> process_command_declarations();

// `process|spawn`, `process|write` and `process|kill` for the page.
void register_process_commands(CommandTable& table, ProcessFacility& processes);

}  // namespace shell
