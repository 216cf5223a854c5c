/*
 * Declares the page's commands for the spotlight window and binds each to its handler. One table
 * serves both the declarations handed out and the registration, so a name given to handle() has to
 * match its entry there.
 */
#include "kestul/spotlight_commands.h"

#include <array>
namespace kestul {

namespace {

// The spotlight window's own commands; they never fail once their arguments are read.
constexpr std::array kCommands = {
    shell::CommandDeclaration{
        "resize_window", "spotlight:default", shell::Execution::main_thread, {"height: number"}},
    shell::CommandDeclaration{
        "set_pinned", "spotlight:default", shell::Execution::main_thread, {"pinned: boolean"}},
};

}  // namespace

std::span<const shell::CommandDeclaration> spotlight_command_declarations() { return kCommands; }

void register_spotlight_commands(shell::Application& app, SpotlightPin& pin) {
  shell::CommandTable& table = app.commands();
  table.declare(kCommands);
  // The handlers hold `app` and `pin` by reference, so both must outlive the last command
  // dispatched.
  table.handle("resize_window", [&app](const shell::Args& args) -> shell::Answer {
    resize_window(app, args.number("height"));
    return shell::Json();
  });
  table.handle("set_pinned", [&pin](const shell::Args& args) -> shell::Answer {
    pin.set(args.boolean("pinned"));
    return shell::Json();
  });
}

}  // namespace kestul
