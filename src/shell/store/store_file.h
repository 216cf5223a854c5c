#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

// The whole contents of a file, or none when it does not exist.
Result<std::optional<std::string>> read_file(const std::filesystem::path& path);

// Creates the directory and its parents, readable by the user only, unless it exists.
Status make_private_directory(const std::filesystem::path& directory);

// Replaces a file's contents through a temporary file in the same directory, flushed to disk
// and renamed over the old one, so that a crash leaves the old or the new contents. Blocks
// until the data is durable.
Status replace_file_durably(const std::filesystem::path& path, std::string_view contents);

}  // namespace shell
