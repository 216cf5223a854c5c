#include "shell/opener/opener_commands.h"

#include <memory>
#include <utility>

#include "shell/opener/url_opener.h"

namespace shell {

void register_opener_commands(CommandTable& table) {
  table.add(deferred_command("shell|open", "shell:open", [](const Args& args, Responder responder) {
    open_url(args.text("url"), answer_null_or_error(std::move(responder)));
  }));
}

}  // namespace shell
