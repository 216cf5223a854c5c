#pragma once

#include "shell/bridge/command.h"
#include "shell/secrets/secret_store.h"

namespace shell {

// The host commands `secret_get`, `secret_set` and `secret_delete`, run on workers.
void register_secret_commands(CommandTable& table, const SecretStore& secrets);

}  // namespace shell
