#pragma once

#include "shell/bridge/command.h"
#include "shell/events/event_hub.h"
#include "shell/process/process_facility.h"

namespace shell {

// Delivers process events to the page as "process" events.
ProcessFacility::EventSink process_event_sink(EventHub& events);

// `process|spawn`, `process|write` and `process|kill` for the page.
void register_process_commands(CommandTable& table, ProcessFacility& processes);

}  // namespace shell
