/*
 * Connects the page's `shell|open` command to open_url. It is declared deferred: the handler
 * returns no answer itself but moves the Responder into the callback, which replies once the
 * launch or refusal is known.
 */
#include "shell/opener/opener_commands.h"

#include <array>
#include <memory>
#include <utility>

#include "shell/opener/url_opener.h"

namespace shell {

namespace {

constexpr std::array kCommands = {
    CommandDeclaration{"shell|open", "shell:open", Execution::deferred, {"url: string"}},
};

}  // namespace

std::span<const CommandDeclaration> opener_command_declarations() { return kCommands; }

void register_opener_commands(CommandTable& table) {
  table.declare(kCommands);
  table.handle("shell|open", [](const Args& args, Responder responder) {
    open_url(args.text("url"), answer_null_or_error(std::move(responder)));
  });
}

}  // namespace shell
