/*
 * Declares one main-thread command and binds its handler to a DeepLinks held by reference, so that
 * object must outlive the table's use of the handler.
 */
#include "shell/deeplink/deep_link_commands.h"

#include <array>

namespace shell {

namespace {

constexpr std::array kCommands = {
    CommandDeclaration{"deep-link|get_current", "deep-link:default", Execution::main_thread, {}},
};

}  // namespace

void register_deep_link_commands(CommandTable& table, const DeepLinks& links) {
  table.declare(kCommands);
  table.handle("deep-link|get_current", [&links](const Args& /*args*/) -> Answer {
    return links.current() ? Json(*links.current()) : Json();
  });
}

}  // namespace shell
