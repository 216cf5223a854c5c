#pragma once

#include "shell/bridge/command.h"
#include "shell/store/key_value_store.h"

namespace shell {

// The `store|…` operations for the page; each names its file by `path`.
void register_store_commands(CommandTable& table, KeyValueStore& store);

}  // namespace shell
