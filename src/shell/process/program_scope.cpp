#include "shell/process/program_scope.h"

#include <algorithm>
#include <utility>

namespace shell {

ProgramScope::ProgramScope(std::filesystem::path base, std::vector<std::string> programs)
    : base_(std::move(base)), programs_(std::move(programs)) {}

Result<std::filesystem::path> ProgramScope::resolve(const std::string& program) const {
  if (std::ranges::find(programs_, program) == programs_.end()) {
    return Result<std::filesystem::path>::failure(
        "program `" + program + "` is not in the scope of programs that may be started");
  }
  return base_ / program;
}

}  // namespace shell
