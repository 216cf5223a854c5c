/*
 * Joins a relative path to a base by text alone, without looking at the disk, so the result may
 * name nothing that exists.
 */
#include <algorithm>
#include <string>

#include "shell/paths/resource_paths.h"

namespace shell {

Result<std::filesystem::path> resolve_inside(const std::filesystem::path& base,
                                             std::string_view relative) {
  const std::filesystem::path path(relative);
  // Joining a rooted path with `/` would drop the base.
  if (path.has_root_path()) {
    return Result<std::filesystem::path>::failure("refused path `" + std::string(relative) +
                                                  "`: it must be relative");
  }
  // Whole components are compared: `a/../b` is refused, `a..b` passes.
  if (std::ranges::any_of(path, [](const std::filesystem::path& part) { return part == ".."; })) {
    return Result<std::filesystem::path>::failure("refused path `" + std::string(relative) +
                                                  "`: `..` components are not allowed");
  }
  return (base / path).lexically_normal();
}

}  // namespace shell
