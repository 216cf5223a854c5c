#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/core/result.h"

namespace shell {

// One program that may be started, and how. Paths are relative to the directory the program
// ships in; an argument or a variable's value must name exactly that file.
struct ProgramRule {
  std::string program;
  std::vector<std::string> arguments;              // the whole argument vector, in order
  std::map<std::string, std::string> environment;  // the variables that may be added
  // Any arguments and environment: for a program that can run nothing but itself.
  bool any_use = false;
};

// The programs that may be started, each only as its rule allows.
class ProgramScope {
 public:
  ProgramScope(std::filesystem::path base, std::vector<ProgramRule> rules);

  // The program's path, or the refusal when the program, an argument or a variable is not
  // what the scope allows.
  [[nodiscard]] Result<std::filesystem::path> resolve(
      const std::string& program, const std::vector<std::string>& args,
      const std::map<std::string, std::string>& env) const;

 private:
  std::filesystem::path base_;
  std::vector<ProgramRule> rules_;
};

}  // namespace shell
