#include "shell/events/event_commands.h"

namespace shell {

void register_event_commands(CommandTable& table, EventHub& hub) {
  const std::string permission = "event:default";
  table.add(sync_command("event|listen", permission, [&hub](const Args& args) -> Answer {
    hub.listen(args.text("event"));
    return Json();
  }));
  table.add(sync_command("event|unlisten", permission, [&hub](const Args& args) -> Answer {
    hub.unlisten(args.text("event"));
    return Json();
  }));
  table.add(sync_command("event|emit", permission, [&hub](const Args& args) -> Answer {
    hub.emit(args.text("event"), args.has("payload") ? args.value("payload") : Json());
    return Json();
  }));
  // One window, one web view: every target reaches the same listeners.
  table.add(sync_command("event|emit_to", permission, [&hub](const Args& args) -> Answer {
    (void)args.text("target");
    hub.emit(args.text("event"), args.has("payload") ? args.value("payload") : Json());
    return Json();
  }));
}

}  // namespace shell
