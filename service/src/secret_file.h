#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace service {

// A secret kept in a file (never on the command line, where ps shows it), without the white
// space around it; none for an empty file or no file named.
common::Result<std::optional<std::string>> read_secret_file(const std::string& path);

}  // namespace service
