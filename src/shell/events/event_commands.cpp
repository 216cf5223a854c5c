/*
 * Lets the page work the event hub through three commands: two change its interest in an event
 * name, the third sends an event. The handlers hold the hub by reference, so it must outlive the
 * table's use of them.
 */
#include "shell/events/event_commands.h"

#include <array>

namespace shell {

namespace {

constexpr std::array kCommands = {
    CommandDeclaration{"event|listen", "event:default", Execution::main_thread, {"event: string"}},
    CommandDeclaration{
        "event|unlisten", "event:default", Execution::main_thread, {"event: string"}},
    CommandDeclaration{"event|emit",
                       "event:default",
                       Execution::main_thread,
                       {"event: string", "payload: unknown"}},
};

// An event sent without a payload carries JSON null.
Json payload_of(const Args& args) { return args.has("payload") ? args.value("payload") : Json(); }

}  // namespace

std::span<const CommandDeclaration> event_command_declarations() { return kCommands; }

void register_event_commands(CommandTable& table, EventHub& hub) {
  table.declare(kCommands);
  table.handle("event|listen", [&hub](const Args& args) -> Answer {
    hub.listen(args.text("event"));
    return Json();
  });
  table.handle("event|unlisten", [&hub](const Args& args) -> Answer {
    hub.unlisten(args.text("event"));
    return Json();
  });
  table.handle("event|emit", [&hub](const Args& args) -> Answer {
    // The same emit the host uses: host handlers run before the answer is returned, and the event
    // also goes back to the page if it listens to that name.
    hub.emit(args.text("event"), payload_of(args));
    return Json();
  });
}

}  // namespace shell
