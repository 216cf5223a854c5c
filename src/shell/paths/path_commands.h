#pragma once

#include <filesystem>

#include "shell/bridge/command.h"

namespace shell {

// `path|resource_dir`, `path|resolve_resource` and `path|home_dir` for the page.
void register_path_commands(CommandTable& table, const std::filesystem::path& resource_directory);

}  // namespace shell
