#include "shell/secrets/secret_commands.h"

namespace shell {
namespace {

Answer null_or_failure(const Status& status) {
  if (!status) {
    return Answer::failure(status.error());
  }
  return Json();
}

}  // namespace

void register_secret_commands(CommandTable& table, const SecretStore& secrets) {
  const std::string permission = "core:commands";
  table.add(worker_command("secret_get", permission, [&secrets](const Args& args) -> Answer {
    auto found = secrets.get(args.text("key"));
    if (!found) {
      return Answer::failure(found.error());
    }
    return found->has_value() ? Json(std::move(**found)) : Json();
  }));
  table.add(worker_command("secret_set", permission, [&secrets](const Args& args) -> Answer {
    const std::string key = args.text("key");
    return null_or_failure(secrets.set(key, args.text("value")));
  }));
  table.add(worker_command("secret_delete", permission, [&secrets](const Args& args) -> Answer {
    return null_or_failure(secrets.remove(args.text("key")));
  }));
}

}  // namespace shell
