#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

// The directory of the running executable: shipped programs and resources lie beside it.
Result<std::filesystem::path> resource_dir();

// The user's home directory.
std::filesystem::path home_dir();

// The user's directory for temporary files: TMPDIR when set, else the system's.
std::filesystem::path temp_dir();

// Where the application keeps its files: its identifier under the user's data directory.
std::filesystem::path data_dir(const std::string& application_id);

// `relative` joined to `base`, kept inside it: absolute paths and ".." components are refused.
Result<std::filesystem::path> resolve_inside(const std::filesystem::path& base,
                                             std::string_view relative);

}  // namespace shell
