/*
 * Adds two commands, each of which reads one argument, hands it to the spotlight code within the
 * call and answers with an empty JSON value.
 */
#include "kestul/host_commands.h"

#include "kestul/spotlight.h"

namespace kestul {

void register_window_host_commands(shell::Application& app) {
  shell::CommandTable& table = app.commands();
  // The handler holds `app` by reference, so the application must outlive the handlers in its
  // table.
  table.add(shell::sync_command("resize_window", "core:commands",
                                [&app](const shell::Args& args) -> shell::Answer {
                                  resize_window(app, args.number("height"));
                                  return shell::Json();
                                }));
  table.add(shell::sync_command("set_pinned", "core:commands",
                                [](const shell::Args& args) -> shell::Answer {
                                  set_pinned(args.boolean("pinned"));
                                  return shell::Json();
                                }));
}

}  // namespace kestul
