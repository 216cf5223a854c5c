#pragma once

#include <span>

#include "shell/bridge/command_table.h"
#include "shell/secrets/secret_store.h"

namespace shell {

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> secret_command_declarations();

// The host commands `secret_get`, `secret_set` and `secret_delete`, run on workers.
void register_secret_commands(CommandTable& table, const SecretStore& secrets);

}  // namespace shell
