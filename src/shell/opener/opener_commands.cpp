#include "shell/opener/opener_commands.h"

#include <memory>
#include <utility>

#include "shell/opener/url_opener.h"

namespace shell {

void register_opener_commands(CommandTable& table) {
  table.add(deferred_command("shell|open", "shell:open", [](const Args& args, Responder responder) {
    auto pending = std::make_shared<Responder>(std::move(responder));
    open_url(args.text("url"), [pending](const Status& opened) {
      if (!opened) {
        pending->reject(opened.error());
        return;
      }
      pending->resolve(Json());
    });
  }));
}

}  // namespace shell
