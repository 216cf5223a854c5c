#pragma once

#include <span>

#include "shell/bridge/command_table.h"
#include "shell/store/key_value_store.h"

namespace shell {

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> store_command_declarations();

// The `store|…` operations for the page; each names its file by `path`.
void register_store_commands(CommandTable& table, KeyValueStore& store);

}  // namespace shell
