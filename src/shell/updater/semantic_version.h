#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.h"

namespace shell {

// A version as Semantic Versioning 2.0.0 writes it: MAJOR.MINOR.PATCH, then optionally
// "-" and dot-separated pre-release identifiers, then optionally "+" and build metadata.
// Numbers are kept as their digits, so that no size of number overflows.
struct SemanticVersion {
  std::string major;
  std::string minor;
  std::string patch;
  std::vector<std::string> prerelease;
  std::string build;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: negative when `a` comes before `b`, zero when neither does (build metadata
// counts for nothing), positive when `a` comes after `b`.
int compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace shell
