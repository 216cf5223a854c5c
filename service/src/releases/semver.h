#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// A semantic version (semver.org 2.0.0); build metadata is read and then ignored, as it does
// not take part in precedence.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;

  static std::optional<Version> parse(std::string_view text);
};

// Precedence: a pre-release comes before its release; numeric identifiers compare as numbers
// and before alphanumeric ones; a longer list of equal leading identifiers comes later.
std::strong_ordering operator<=>(const Version& a, const Version& b);
bool operator==(const Version& a, const Version& b);

}  // namespace service
