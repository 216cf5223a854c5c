#pragma once

#include <filesystem>
#include <span>

#include "shell/bridge/command_table.h"

namespace shell {

// These commands as declared: names, permissions, argument keys.
std::span<const CommandDeclaration> path_command_declarations();

// `path|resource_dir`, `path|resolve_resource` and `path|home_dir` for the page.
void register_path_commands(CommandTable& table, const std::filesystem::path& resource_directory);

}  // namespace shell
