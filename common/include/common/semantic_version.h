#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace common {

// A version as Semantic Versioning 2.0.0 writes it: MAJOR.MINOR.PATCH, then optionally "-" and
// dot-separated pre-release identifiers, then optionally "+" and build metadata, which is
// checked and then dropped, as it takes no part in precedence. Every number must fit 64 bits:
// one that does not could not be compared as a number, so it is refused rather than misread.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: a pre-release comes before its release; numeric identifiers compare as numbers
// and before alphanumeric ones, which compare in ASCII order; a longer list of equal leading
// identifiers comes later.
std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
bool operator==(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace common
