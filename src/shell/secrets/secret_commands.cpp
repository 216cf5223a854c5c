/*
 * Connects the secret commands of the command table to the secret store and turns each store
 * result into a JSON answer or a failure.
 */
#include "shell/secrets/secret_commands.h"

#include <array>

namespace shell {
namespace {

// For commands with no data to return: success is answered with a JSON null, failure with the
// store's error text.
Answer null_or_failure(const Status& status) {
  if (!status) {
    return Answer::failure(status.error());
  }
  return Json();
}

// The keychain is reached on workers: the Secret Service may take its time to answer.
constexpr std::array kCommands = {
    CommandDeclaration{
        "secret_get", "secrets:default", Execution::worker, {"key: string"}, "string | null"},
    CommandDeclaration{
        "secret_set", "secrets:default", Execution::worker, {"key: string", "value: string"}},
    CommandDeclaration{"secret_delete", "secrets:default", Execution::worker, {"key: string"}},
};

}  // namespace

std::span<const CommandDeclaration> secret_command_declarations() { return kCommands; }

void register_secret_commands(CommandTable& table, const SecretStore& secrets) {
  table.declare(kCommands);
  // The handlers hold the store by reference, so it must outlive them.
  table.handle("secret_get", [&secrets](const Args& args) -> Answer {
    auto found = secrets.get(args.text("key"));
    if (!found) {
      return Answer::failure(found.error());
    }
    // A key without an item is no error: it becomes null, while an empty stored text stays an
    // empty string.
    return found->has_value() ? Json(std::move(**found)) : Json();
  });
  table.handle("secret_set", [&secrets](const Args& args) -> Answer {
    const std::string key = args.text("key");
    return null_or_failure(secrets.set(key, args.text("value")));
  });
  table.handle("secret_delete", [&secrets](const Args& args) -> Answer {
    return null_or_failure(secrets.remove(args.text("key")));
  });
}

}  // namespace shell
