#pragma once

#include <span>

#include "shell/bridge/command_table.h"
#include "shell/events/event_declaration.h"
#include "shell/events/event_hub.h"
#include "shell/process/process_facility.h"

namespace shell {

// A child's output, failure and end, as the page hears them.
inline constexpr EventDeclaration kProcessEvent{
    "process", EventDeclaration::Direction::to_page,
    R"({ pid: number; kind: "stdout" | "stderr"; line: string } | )"
    R"({ pid: number; kind: "error"; message: string } | )"
    R"({ pid: number; kind: "terminated"; code: number | null; signal: number | null })",
    "ProcessEvent"};

// Delivers process events to the page as kProcessEvent.
ProcessFacility::EventSink process_event_sink(EventHub& events);

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> process_command_declarations();

// `process|spawn`, `process|write` and `process|kill` for the page.
void register_process_commands(CommandTable& table, ProcessFacility& processes);

}  // namespace shell
