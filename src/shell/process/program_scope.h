#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/glib/result.h"

namespace shell {

// The programs that may be started: relative names, resolved against the directory they ship in.
class ProgramScope {
 public:
  ProgramScope(std::filesystem::path base, std::vector<std::string> programs);

  // The program's path, or the refusal when it is not in the scope.
  [[nodiscard]] Result<std::filesystem::path> resolve(const std::string& program) const;

 private:
  std::filesystem::path base_;
  std::vector<std::string> programs_;
};

}  // namespace shell
